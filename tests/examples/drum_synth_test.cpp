/*
 * Tests the integer sine and gain functions and the three generators that make 8-bit drum and tone
 * samples. Exact values are checked where the arithmetic gives them; elsewhere the tests measure
 * the finished wave, using Peak for loudness and sign changes for frequency. The last test checks
 * that bad parameters are refused with an exception.
 */
#include "xmcompose/drum_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmcompose {
namespace {

using Values = std::vector<std::int8_t>;

// Gives the largest magnitude among count values starting at from. The window is cut at the end of
// the data, and an empty one gives 0.
int Peak(const Values& values, std::size_t from, std::size_t count) {
    int peak = 0;
    for (std::size_t i = from; i < from + count && i < values.size(); ++i) {
        peak = std::max(peak, std::abs(int{values[i]}));
    }
    return peak;
}

// A full turn is 65536 phase steps, so 16384 is a quarter. Between the quarter turns the result
// may be off by 0.002 x 32767, about 65 units.
TEST(DrumSynth, SineIsExactAtQuarterTurnsAndCloseEverywhere) {
    EXPECT_EQ(SineQ15(0), 0);
    EXPECT_EQ(SineQ15(16384), 32767);
    EXPECT_EQ(SineQ15(32768), 0);
    EXPECT_EQ(SineQ15(49152), -32767);
    for (std::uint32_t phase = 0; phase < 65536; ++phase) {
        const double exact = 32767.0 * std::sin(2 * std::numbers::pi * phase / 65536.0);
        ASSERT_NEAR(SineQ15(static_cast<std::uint16_t>(phase)), exact, 0.002 * 32767) << phase;
    }
}

TEST(DrumSynth, GainHalvesEveryHalfLife) {
    EXPECT_EQ(HalvingGainQ15(0, 100), 32768);
    // The gain falls in a straight line between halvings: midway from 32768 to 16384 is 24576,
    // where a true exponential would give about 23170.
    EXPECT_EQ(HalvingGainQ15(50, 100), 24576); // halfway down the first halving
    EXPECT_EQ(HalvingGainQ15(100, 100), 16384);
    EXPECT_EQ(HalvingGainQ15(300, 100), 4096);
    EXPECT_EQ(HalvingGainQ15(1599, 1), 0);
    for (std::uint32_t i = 1; i < 2000; ++i) {
        ASSERT_LE(HalvingGainQ15(i, 7), HalvingGainQ15(i - 1, 7)) << i;
    }
}

TEST(DrumSynth, SquareWaveIsHalfHighHalfLow) {
    EXPECT_EQ(SquareWave({.length = 4, .level = 64}), (Values{64, 64, -64, -64}));
    // With an odd length the extra byte goes to the low half: 5 splits into 2 high and 3 low.
    EXPECT_EQ(SquareWave({.length = 5, .level = 127}), (Values{127, 127, -127, -127, -127}));
}

TEST(DrumSynth, SweepStartsAtItsCrestFadesAndFallsToItsTarget) {
    const SweepShape shape{
        .length = 3000, .level = 120, .fromHz = 200, .toHz = 50, .glide = 100, .decay = 600};
    const Values kick = SineSweep(shape);
    ASSERT_EQ(kick.size(), 3000u);
    // The wave begins at its crest, so the first byte is the full level instead of 0.
    EXPECT_EQ(kick[0], 120);
    // The loudness halves every 600 bytes: compare the peaks of one period at a time.
    const int start = Peak(kick, 0, 170);
    // Byte 1200 is two halvings in and byte 2400 four, hence a quarter and a sixteenth. The window
    // of 170 bytes spans a whole period at 50 Hz, 8363 / 50 = 167.3 bytes, so it includes a crest.
    EXPECT_NEAR(Peak(kick, 1200, 170), start / 4.0, start * 0.04);
    EXPECT_NEAR(Peak(kick, 2400, 170), start / 16.0, 2);
    // After 20 glides the frequency is 50 Hz: zero crossings 8363 / 100 bytes apart.
    std::vector<std::size_t> crossings;
    for (std::size_t i = 2001; i < kick.size(); ++i) {
        // A value of 0 counts as positive, so a wave that touches 0 on its way down crosses once,
        // not twice.
        if ((kick[i - 1] < 0) != (kick[i] < 0)) {
            crossings.push_back(i);
        }
    }
    // Guards front(), back() and the division below, which takes one less than the number of
    // crossings because n crossings enclose n - 1 half periods.
    ASSERT_GE(crossings.size(), 3u);
    const double halfPeriod =
        double(crossings.back() - crossings.front()) / double(crossings.size() - 1);
    EXPECT_NEAR(halfPeriod, kSampleRate / 100.0, 2.0);
    // Early on it is faster: more crossings in the first 500 bytes than in the last.
    auto crossingsIn = [&kick](std::size_t from, std::size_t to) {
        int count = 0;
        for (std::size_t i = from + 1; i < to; ++i) {
            count += (kick[i - 1] < 0) != (kick[i] < 0) ? 1 : 0;
        }
        return count;
    };
    // At 50 Hz, 500 bytes hold about 500 / 83.6, or 6, crossings, so the first 500 need around 11.
    EXPECT_GT(crossingsIn(0, 500), crossingsIn(2500, 3000) + 4);
}

TEST(DrumSynth, NoiseFollowsItsSeedAndFades) {
    const NoiseShape shape{.length = 2000, .level = 100, .seed = 77, .decay = 200};
    const Values snare = DecayingNoise(shape);
    ASSERT_EQ(snare.size(), 2000u);
    // The same shape must give the same bytes again; otherwise compiling a song twice could give
    // different modules.
    EXPECT_EQ(DecayingNoise(shape), snare);
    NoiseShape other = shape;
    other.seed = 78;
    EXPECT_NE(DecayingNoise(other), snare);
    EXPECT_GT(Peak(snare, 0, 100), 80);
    // Byte 600 is three halvings in, so the level of 100 is down to an eighth. Integer division
    // makes the limit 12 + 1 = 13.
    EXPECT_LE(Peak(snare, 600, 100), 100 / 8 + 1);
    EXPECT_TRUE(
        std::any_of(snare.begin(), snare.begin() + 50, [](std::int8_t v) { return v < 0; }));
    EXPECT_TRUE(
        std::any_of(snare.begin(), snare.begin() + 50, [](std::int8_t v) { return v > 0; }));
}

TEST(DrumSynth, RefusesParametersOutOfRange) {
    // Wrapped in lambdas so that each call runs inside EXPECT_THROW. Level 128 is refused because
    // the largest std::int8_t is 127.
    const std::function<void()> calls[] = {
        [] { SquareWave({.length = 1, .level = 10}); },
        [] { SquareWave({.length = 16, .level = 0}); },
        [] { SquareWave({.length = 16, .level = 128}); },
        [] { SineSweep({.length = 0}); },
        [] { SineSweep({.length = kMaxSampleLength + 1}); },
        [] { SineSweep({.fromHz = 0}); },
        [] { SineSweep({.toHz = kMaxSweepHz + 1}); },
        [] { SineSweep({.glide = 0}); },
        [] { SineSweep({.decay = 0}); },
        [] { DecayingNoise({.seed = 0}); },
        [] { DecayingNoise({.decay = 0}); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_THROW(calls[i](), std::invalid_argument) << "case " << i;
    }
    // The defaults must be valid, which shows that the sweep and noise cases above throw because
    // of the one field they change.
    EXPECT_NO_THROW(SineSweep({}));
    EXPECT_NO_THROW(DecayingNoise({}));
}

} // namespace
} // namespace kovax::xmcompose
