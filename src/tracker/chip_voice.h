// How a tracker channel's sound becomes a voice of the chip: the tone period
// of a pitch, the noise period of a noise, the volume register of a volume.
#pragma once

#include <cstdint>

namespace kovax::tracker {

// The chip's clock as the YM file states it: a tone period p sounds at
// 2,000,000 / (16 p) Hz, a noise period n clocks the noise at 2,000,000 / (16 n) Hz.
inline constexpr double kChipClockHz = 2000000;
inline constexpr std::uint16_t kLastTonePeriod = 4095; // 12 bits
inline constexpr std::uint8_t kLastNoisePeriod = 31;   // 5 bits

// A tone period, and the whole octaves the pitch was moved by to reach the
// chip's periods (positive: up, for a pitch too low; negative: down).
struct ChipTone {
    std::uint16_t period = 0;
    std::int32_t octaves = 0;
};

// The most whole octaves a pitch is moved by; one further out of the chip's
// range is no tone it can play.
inline constexpr std::int32_t kMaxOctaveMoves = 16;

// round(2,000,000 / (16 f)); a pitch below 1..4095 moves up, one above moves
// down, by whole octaves until it lies inside. 0 Hz (or less), a pitch that is
// not a finite number, and one more than kMaxOctaveMoves octaves out give
// period 0: no tone.
ChipTone ToneOf(double hz);

// The nearest noise period to clocking the noise at `hz`: round(125,000 / hz)
// within 1..31.
std::uint8_t NoiseOf(double hz);

// The volume register of a tracker's final volume v (0..64): 0 for v = 0, else
// round(15 + 2 log2(v / 64)) within 0..15, the chip's steps being about 3 dB.
std::uint8_t ChipVolumeOf(std::uint8_t volume);

} // namespace kovax::tracker
