// Reads the length of a PCM WAV file as the YM player writes it.
#pragma once

#include "platform/endian.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovax::test {

struct WavInfo {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t dataBytes = 0;
    std::size_t dataOffset = 0;

    // The divisor is bytes per second: at 44100 Hz, mono, 16 bits, 88200 data bytes give 1.0 s. A
    // default WavInfo divides zero by zero and gives NaN, so call this only on a header that was
    // read.
    double Seconds() const {
        return static_cast<double>(dataBytes) / (sampleRate * channels * (bitsPerSample / 8.0));
    }
};

// Walks the RIFF chunks; nullopt when the file is not a PCM WAV file.
inline std::optional<WavInfo> ReadWav(const std::vector<std::uint8_t>& b) {
    // No bounds check here: the caller must know that four bytes from `at` lie within the buffer.
    auto u32 = [&](std::size_t at) {
        return platform::Le32(std::span<const std::uint8_t, 4>(b.data() + at, 4));
    };
    auto u16 = [&](std::size_t at) {
        return platform::Le16(std::span<const std::uint8_t, 2>(b.data() + at, 2));
    };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return std::nullopt;
    }
    WavInfo info;
    std::size_t at = 12;
    // Goes on only while a whole chunk header (4-byte id, 4-byte size) fits.
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                             b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt " && at + 8 + 16 <= b.size()) {
            info.channels = u16(at + 10);
            info.sampleRate = u32(at + 12);
            info.bitsPerSample = u16(at + 22);
        } else if (id == "data") {
            // The walk ends at the first data chunk, so the format chunk has to come before it;
            // otherwise sampleRate is still 0 and the result is nullopt.
            info.dataOffset = at + 8;
            info.dataBytes = size;
            return info.sampleRate != 0 ? std::optional<WavInfo>(info) : std::nullopt;
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 advances
        // 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace kovax::test
