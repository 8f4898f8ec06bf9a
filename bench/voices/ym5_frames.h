// The register frames of an unpacked YM5 file, as a player reads them: the
// 34-byte header, its extra bytes, the digidrums (each a 32-bit length and its
// bytes), three texts ending in 0, then 16 registers of every frame, stored
// register by register (all frames' R0, then all frames' R1, ...), "End!".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kovax::bench {

inline constexpr std::size_t kYmRegisters = 16;
using YmRegisters = std::array<std::uint8_t, kYmRegisters>;

// What a measure needs of the file.
struct YmFrames {
    std::uint16_t frameRate = 0;     // frames per second
    std::vector<YmRegisters> frames; // R0..R15 of each frame, in order
};

// A file that is not an unpacked, interleaved YM5 file, or that ends early.
class YmFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The frames of the YM5 file in `bytes`; throws YmFormatError.
YmFrames ReadYm5Frames(std::span<const std::uint8_t> bytes);

// The 12-bit tone period of `voice` (0..2): R(2 voice), and the low four bits
// of R(2 voice + 1) above it.
inline std::uint16_t TonePeriod(const YmRegisters& r, std::size_t voice) {
    return static_cast<std::uint16_t>(r[2 * voice] | (r[2 * voice + 1] & 0x0F) << 8);
}

// The voice's tone is on (R7 bit `voice` clear) and its volume is above 0
// (R8 + voice: bits 0-3 a level, bit 4 the envelope; bits 5-7 carry other
// things in YM5).
inline bool SoundsTone(const YmRegisters& r, std::size_t voice) {
    return (r[7] & (1u << voice)) == 0 && (r[8 + voice] & 0x1F) != 0;
}

} // namespace kovax::bench
