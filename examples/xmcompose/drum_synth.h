// The instrument samples of the example song, made from a few numbers in the song
// text. Everything is computed in integers, so that the same text gives the same
// bytes on every machine and compiler (the checked-in demo.xm is compared byte for
// byte with a fresh build).
#pragma once

#include <cstdint>
#include <vector>

namespace kovax::xmcompose {

// Hz: the rate at which a sample plays at C-4, the note the song's drums use.
inline constexpr std::uint32_t kSampleRate = 8363;
// Bytes: the converter keeps at most this much of a digidrum sample.
inline constexpr std::uint32_t kMaxSampleLength = 32000;
// Hz: the highest sweep frequency, just below half the sample rate.
inline constexpr std::uint32_t kMaxSweepHz = 4000;

// One period of a square wave: the first half at +level, the second at -level.
struct SquareShape {
    std::uint32_t length = 16; // bytes, 2..kMaxSampleLength
    std::uint32_t level = 64;  // 1..127
};

// A sine whose frequency falls (or rises) from `fromHz` towards `toHz` while it fades:
// a kick drum. It starts at its crest, which gives the attack its click.
struct SweepShape {
    std::uint32_t length = 2400; // bytes, 1..kMaxSampleLength
    std::uint32_t level = 127;   // 1..127, the first sample's value
    std::uint32_t fromHz = 160;  // 1..kMaxSweepHz, frequency at the first byte
    std::uint32_t toHz = 45;     // 1..kMaxSweepHz, frequency the sweep approaches
    std::uint32_t glide = 250;   // bytes in which the distance to `toHz` halves, at least 1
    std::uint32_t decay = 700;   // bytes in which the loudness halves, at least 1
};

// Noise from a seeded generator, fading: a snare drum.
struct NoiseShape {
    std::uint32_t length = 2000; // bytes, 1..kMaxSampleLength
    std::uint32_t level = 100;   // 1..127, the loudest value
    std::uint32_t seed = 1;      // state of the generator, not 0
    std::uint32_t decay = 400;   // bytes in which the loudness halves, at least 1
};

// Each throws std::invalid_argument for a parameter outside its range.
std::vector<std::int8_t> SquareWave(const SquareShape& shape);
std::vector<std::int8_t> SineSweep(const SweepShape& shape);
std::vector<std::int8_t> DecayingNoise(const NoiseShape& shape);

// The sine of a phase (65536 is a full turn) times 32767, by Bhaskara's rational
// approximation; it is off by less than 0.2 % of full scale and exact at the four
// quarter turns.
std::int32_t SineQ15(std::uint16_t phase);

// A gain of 32768 (1.0) at `index` 0 that halves every `halfLife` steps, falling along
// straight lines between the halvings; 0 from 16 half-lives on.
std::int32_t HalvingGainQ15(std::uint32_t index, std::uint32_t halfLife);

} // namespace kovax::xmcompose
