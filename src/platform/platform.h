// The platform layer: files, console, child processes, paths and byte order.
// Other folders include this header only.
#pragma once

#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "platform/process.h"
