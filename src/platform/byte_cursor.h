// A bounded reader over bytes in memory, for every binary input: the XM module
// and the LHA archives. Every read checks the length first and never touches a
// byte outside the span it was given.
//
// What a read past the end means depends on the input (a truncated module is
// an I/O failure of the run, a truncated archive a damaged member), so the
// owner hands in the function that reports it: it is called with the cursor's
// name and must throw. A read that fails leaves the cursor where it was.
#pragma once

#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace kovax::platform {

class ByteCursor {
public:
    // Reports a read past the end of the data named `what`; must throw.
    using EndHandler = void (*)(std::string_view what);

    // `what` names the data in the report (a file name, "member header"); it
    // must outlive the cursor and every sub-cursor taken from it.
    ByteCursor(std::span<const std::uint8_t> bytes, std::string_view what, EndHandler atEnd)
        : bytes_(bytes), what_(what), atEnd_(atEnd) {}

    // Offset of the next read from the start of the data. It may lie beyond
    // the end after SeekTo(); the next read then fails.
    std::uint64_t Offset() const { return at_; }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Remaining() const { return at_ < bytes_.size() ? bytes_.size() - at_ : 0; }

    std::uint8_t U8() { return Take(1)[0]; }
    std::uint16_t Le16() { return platform::Le16(Take(2).first<2>()); }
    std::uint32_t Le32() { return platform::Le32(Take(4).first<4>()); }

    // The next `count` bytes, as a view into the same memory.
    std::span<const std::uint8_t> Bytes(std::size_t count) { return Take(count); }

    // Moves `count` bytes on; past the end is a failed read.
    void Skip(std::size_t count) { Take(count); }

    // Moves to `offset`, as a file seek does: an offset beyond the end is not
    // a failure by itself, only the next read is.
    void SeekTo(std::uint64_t offset) { at_ = offset; }

    // A cursor over the next `count` bytes alone, named `what`, with the same
    // report; this cursor moves past them. Fails when fewer are left.
    ByteCursor Sub(std::size_t count, std::string_view what) {
        return ByteCursor(Take(count), what, atEnd_);
    }

    // A cursor over the bytes from `offset` on, at most `count` of them: the
    // part of a stated size that the data hold. A read beyond the data fails
    // with this cursor's report; this cursor does not move.
    ByteCursor Window(std::uint64_t offset, std::uint64_t count) const {
        const std::size_t start =
            offset < bytes_.size() ? static_cast<std::size_t>(offset) : bytes_.size();
        const std::size_t left = bytes_.size() - start;
        const std::size_t length = count < left ? static_cast<std::size_t>(count) : left;
        return ByteCursor(bytes_.subspan(start, length), what_, atEnd_);
    }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count == 0) {
            return {}; // as a file read of nothing, also beyond the end
        }
        if (count > Remaining()) {
            atEnd_(what_);
            throw std::logic_error("the end handler of a byte cursor returned");
        }
        std::span<const std::uint8_t> part = bytes_.subspan(static_cast<std::size_t>(at_), count);
        at_ += count;
        return part;
    }

    std::span<const std::uint8_t> bytes_; // everything this cursor may read
    std::uint64_t at_ = 0;                // offset of the next unread byte
    std::string_view what_;               // name of the data for the report
    EndHandler atEnd_;                    // reports a read past the end
};

} // namespace kovax::platform
