// A bounded reader over bytes in memory. Every read checks the length first; a
// read past the end throws LzhError(Truncated) naming what was being read, and
// leaves the cursor where it was.
#pragma once

#include "lzh/lzh.h"
#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kovax::lzh {

class ByteCursor {
public:
    // `what` names the data in the error report, e.g. "member header".
    ByteCursor(std::span<const std::uint8_t> bytes, const char* what)
        : bytes_(bytes), what_(what) {}

    std::size_t Offset() const { return at_; }
    std::size_t Remaining() const { return bytes_.size() - at_; }

    std::uint8_t U8() { return Take(1)[0]; }
    std::uint16_t Le16() { return platform::Le16(Take(2).first<2>()); }
    std::uint32_t Le32() { return platform::Le32(Take(4).first<4>()); }

    // The next `count` bytes, as a view into the same memory.
    std::span<const std::uint8_t> Bytes(std::size_t count) { return Take(count); }

    void Skip(std::size_t count) { Take(count); }

    // A cursor over the next `count` bytes alone; this cursor moves past them.
    ByteCursor Sub(std::size_t count, const char* what) { return ByteCursor(Take(count), what); }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > Remaining()) {
            throw LzhError(ErrorKind::Truncated, std::string(what_) + " ends early");
        }
        std::span<const std::uint8_t> part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }

    std::span<const std::uint8_t> bytes_; // everything this cursor may read
    std::size_t at_ = 0;                  // offset of the next unread byte
    const char* what_;                    // name of the data for error reports
};

} // namespace kovax::lzh
