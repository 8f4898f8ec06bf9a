// Reads a packed stream most significant bit first, from bytes in memory or
// from a source that hands them over piece by piece. Peeking past the end
// gives zero bits (a code at the very end may be shorter than the lookahead),
// but consuming a bit that is not there throws LzhError(Truncated).
#pragma once

#include "lzh/lzh.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kovax::lzh {

class BitReader {
public:
    // The stream is `bytes`.
    explicit BitReader(std::span<const std::uint8_t> bytes)
        : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // The stream is the next `size` bytes of `source`, read as they are needed.
    BitReader(ByteSource& source, std::uint64_t size) : source_(&source), left_(size) {
        next_ = end_ = buffer_.data();
    }

    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // The next `count` bits (1..24) without consuming them.
    std::uint32_t Peek(int count) {
        if (filled_ <= kWindowBits - 32) {
            Fill();
        }
        return static_cast<std::uint32_t>(window_ >> (kWindowBits - count));
    }

    // Consumes `count` bits (0..24) that were peeked.
    void Consume(int count) {
        if (count > filled_ - padding_) {
            throw LzhError(ErrorKind::Truncated, "packed data ends early");
        }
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
    static constexpr std::size_t kBufferSize = 16384; // bytes read from a source at a time

    // Tops the window up with whole bytes, zeros past the end of the stream.
    void Fill() {
        while (filled_ <= kWindowBits - 8) {
            if (next_ == end_ && !Refill()) {
                filled_ += 8;
                padding_ += 8;
                continue;
            }
            window_ |= std::uint64_t{*next_++} << (kWindowBits - 8 - filled_);
            filled_ += 8;
        }
    }

    // Reads the next piece of a source; false at the end of the stream.
    bool Refill() {
        if (source_ == nullptr || left_ == 0) {
            return false;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBufferSize));
        const std::size_t got = source_->Read(std::span<std::uint8_t>(buffer_.data(), want));
        if (got == 0) {
            left_ = 0;
            return false;
        }
        left_ -= got;
        next_ = buffer_.data();
        end_ = next_ + got;
        return true;
    }

    const std::uint8_t* next_ = nullptr;           // the next byte to move into the window
    const std::uint8_t* end_ = nullptr;            // the end of the bytes at hand
    ByteSource* source_ = nullptr;                 // where more bytes come from, if anywhere
    std::uint64_t left_ = 0;                       // bytes of the stream the source still owes
    std::array<std::uint8_t, kBufferSize> buffer_; // the piece of the source at hand
    std::uint64_t window_ = 0;                     // unread bits, the next one at bit 63
    int filled_ = 0;                               // bits in the window, padding included
    int padding_ = 0;                              // zero bits after the end of the stream
};

} // namespace kovax::lzh
