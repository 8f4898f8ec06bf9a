// The archive reader's cursor: a read past the end of a header throws
// LzhError(Truncated) naming what was being read ("level-0 header ends early").
#pragma once

#include "lzh/lzh.h"
#include "platform/byte_cursor.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovax::lzh {

using platform::ByteCursor;

[[noreturn]] inline void ThrowTruncated(std::string_view what) {
    throw LzhError(ErrorKind::Truncated, std::string(what) + " ends early");
}

// A cursor over `bytes` named `what`, a string literal.
inline ByteCursor Reader(std::span<const std::uint8_t> bytes, const char* what) {
    return ByteCursor(bytes, what, &ThrowTruncated);
}

} // namespace kovax::lzh
