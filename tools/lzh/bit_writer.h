// Collects a packed stream most significant bit first; the last byte is padded
// with zero bits.
#pragma once

#include <cstdint>
#include <vector>

namespace kovax::lzh {

class BitWriter {
public:
    // Appends the low `count` bits (0..32) of `value`, the highest first.
    void Put(int count, std::uint32_t value) {
        if (count == 0) {
            return;
        }
        pending_ = pending_ << count | (value & ((std::uint64_t{1} << count) - 1));
        pendingBits_ += count;
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            bytes_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
        }
    }

    // The complete bytes so far; a streaming writer hands them on and clears them.
    std::vector<std::uint8_t>& Complete() { return bytes_; }

    // Completes the last byte with zero bits.
    void PadToByte() {
        if (pendingBits_ > 0) {
            bytes_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingBits_)));
            pendingBits_ = 0;
        }
    }

    // The stream so far with the last byte completed.
    std::vector<std::uint8_t> Finish() {
        PadToByte();
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_; // complete bytes
    std::uint64_t pending_ = 0;       // bits not yet in a byte, in the low pendingBits_ bits
    int pendingBits_ = 0;             // 0..7 between calls
};

} // namespace kovax::lzh
