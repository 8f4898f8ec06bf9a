#include "xmcompose/drum_synth.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kovax::xmcompose {

namespace {

constexpr std::int64_t kUnity = 32768;           // 1.0 in the Q15 gains and sines
constexpr std::int64_t kHalfTurn = 32768;        // half of the 16-bit phase circle
constexpr std::int64_t kMilliHz = 1000;          // sweep frequencies are kept in mHz
constexpr std::uint32_t kQuarterTurn = 1u << 30; // of the 32-bit phase accumulator

void Require(bool ok, const char* what, std::uint32_t value) {
    if (!ok) {
        throw std::invalid_argument(std::string(what) + " " + std::to_string(value) +
                                    " is out of range");
    }
}

void RequireLengthAndLevel(std::uint32_t length, std::uint32_t level) {
    Require(length >= 1 && length <= kMaxSampleLength, "length", length);
    Require(level >= 1 && level <= 127, "level", level);
}

// num / den rounded to the nearest integer, halves away from zero; den > 0.
std::int64_t RoundedDiv(std::int64_t num, std::int64_t den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

// The next state of a 32-bit xorshift generator (shifts 13, 17, 5); never 0 from a
// state that is not 0.
std::uint32_t NextNoise(std::uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

std::int32_t SineQ15(std::uint16_t phase) {
    const bool negative = phase >= kHalfTurn;
    const std::int64_t x = negative ? phase - kHalfTurn : phase; // 0..32767 within the half
    const std::int64_t t = x * (kHalfTurn - x);
    // sin(pi x / X) ~ 16 t / (5 X^2 - 4 t) with t = x (X - x); at most 2^47 on the way.
    const std::int64_t value = 16 * t * 32767 / (5 * kHalfTurn * kHalfTurn - 4 * t);
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t HalvingGainQ15(std::uint32_t index, std::uint32_t halfLife) {
    const std::uint32_t halvings = index / halfLife;
    if (halvings >= 16) {
        return 0;
    }
    const std::int64_t start = kUnity >> halvings; // gain at the last halving
    const std::int64_t into = index % halfLife;    // steps since then
    // From `start` down to start / 2 over one half-life.
    return static_cast<std::int32_t>(start * (2 * std::int64_t{halfLife} - into) /
                                     (2 * std::int64_t{halfLife}));
}

std::vector<std::int8_t> SquareWave(const SquareShape& shape) {
    RequireLengthAndLevel(shape.length, shape.level);
    Require(shape.length >= 2, "square length", shape.length);
    const auto high = static_cast<std::int8_t>(shape.level);
    std::vector<std::int8_t> values(shape.length, static_cast<std::int8_t>(-high));
    std::fill(values.begin(), values.begin() + shape.length / 2, high);
    return values;
}

std::vector<std::int8_t> SineSweep(const SweepShape& shape) {
    RequireLengthAndLevel(shape.length, shape.level);
    Require(shape.fromHz >= 1 && shape.fromHz <= kMaxSweepHz, "from", shape.fromHz);
    Require(shape.toHz >= 1 && shape.toHz <= kMaxSweepHz, "to", shape.toHz);
    Require(shape.glide >= 1, "glide", shape.glide);
    Require(shape.decay >= 1, "decay", shape.decay);
    const std::int64_t gap = (std::int64_t{shape.fromHz} - shape.toHz) * kMilliHz;
    std::vector<std::int8_t> values;
    values.reserve(shape.length);
    std::uint32_t phase = kQuarterTurn;
    for (std::uint32_t i = 0; i < shape.length; ++i) {
        const std::int64_t sine = SineQ15(static_cast<std::uint16_t>(phase >> 16));
        const std::int64_t gain = HalvingGainQ15(i, shape.decay);
        // |level x sine x gain| stays below 127.0 x 2^30, so the value fits in 8 bits.
        values.push_back(static_cast<std::int8_t>(
            RoundedDiv(std::int64_t{shape.level} * sine * gain, kUnity * kUnity)));
        const std::int64_t milliHz = std::int64_t{shape.toHz} * kMilliHz +
                                     RoundedDiv(gap * HalvingGainQ15(i, shape.glide), kUnity);
        const std::uint64_t step =
            (static_cast<std::uint64_t>(milliHz) << 32) / (std::uint64_t{kSampleRate} * kMilliHz);
        // The accumulator wraps modulo 2^32, one full turn, as intended.
        phase += static_cast<std::uint32_t>(step);
    }
    return values;
}

std::vector<std::int8_t> DecayingNoise(const NoiseShape& shape) {
    RequireLengthAndLevel(shape.length, shape.level);
    Require(shape.seed != 0, "seed", shape.seed);
    Require(shape.decay >= 1, "decay", shape.decay);
    std::vector<std::int8_t> values;
    values.reserve(shape.length);
    std::uint32_t state = shape.seed;
    for (std::uint32_t i = 0; i < shape.length; ++i) {
        state = NextNoise(state);
        const std::int64_t raw = std::int64_t{state >> 24} - 128; // -128..127
        const std::int64_t gain = HalvingGainQ15(i, shape.decay);
        // |raw x level x gain| is at most 128 x 127 x 2^15, so the value fits in 8 bits.
        values.push_back(static_cast<std::int8_t>(
            RoundedDiv(raw * std::int64_t{shape.level} * gain, 128 * kUnity)));
    }
    return values;
}

} // namespace kovax::xmcompose
