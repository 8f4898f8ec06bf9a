// The platform layer: files, inputs read whole, byte cursors and sinks, console,
// child processes, paths, the output's replacement, signals, byte order and
// text helpers. Other folders include this header only.
#pragma once

#include "platform/byte_cursor.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/input_file.h"
#include "platform/io_error.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/private_directory.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/text.h"
