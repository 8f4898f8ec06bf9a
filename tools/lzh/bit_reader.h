// Reads a packed stream most significant bit first. Peeking past the end gives
// zero bits (a code at the very end may be shorter than the lookahead), but
// consuming a bit that is not there throws LzhError(Truncated).
#pragma once

#include "lzh/lzh.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kovax::lzh {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next `count` bits (1..24) without consuming them.
    std::uint32_t Peek(int count) {
        Fill();
        return static_cast<std::uint32_t>(window_ >> (kWindowBits - count));
    }

    // Consumes `count` bits (0..24) that were peeked.
    void Consume(int count) {
        const std::uint64_t available = static_cast<std::uint64_t>(bytes_.size()) * 8;
        if (consumed_ + static_cast<std::uint64_t>(count) > available) {
            throw LzhError(ErrorKind::Truncated, "packed data ends early");
        }
        consumed_ += static_cast<std::uint64_t>(count);
        window_ <<= count;
        filled_ -= count;
    }

    std::uint32_t Read(int count) {
        if (count == 0) {
            return 0;
        }
        const std::uint32_t value = Peek(count);
        Consume(count);
        return value;
    }

private:
    static constexpr int kWindowBits = 64;

    // Tops the window up to at least 32 valid bits, with zeros past the end.
    void Fill() {
        while (filled_ <= kWindowBits - 8) {
            const std::uint64_t byte = next_ < bytes_.size() ? bytes_[next_] : 0;
            ++next_;
            window_ |= byte << (kWindowBits - 8 - filled_);
            filled_ += 8;
        }
    }

    std::span<const std::uint8_t> bytes_; // the packed stream
    std::size_t next_ = 0;                // the next byte to move into the window
    std::uint64_t window_ = 0;            // unread bits, the next one at bit 63
    int filled_ = 0;                      // valid bits in the window (zeros past the end count)
    std::uint64_t consumed_ = 0;          // bits taken so far, checked against the stream's size
};

} // namespace kovax::lzh
