#include "tracker/sample_cycle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::tracker {
namespace {

using Kind = SampleVoice::Kind;
using Frames = std::vector<std::int16_t>;

constexpr double Pi = std::numbers::pi;

// `count` frames of `wave(i)`, rounded to whole values.
Frames Make(std::size_t count, const std::function<double(double)>& wave) {
    Frames frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        frames[i] = static_cast<std::int16_t>(std::lround(wave(static_cast<double>(i))));
    }
    return frames;
}

Frames Append(Frames a, const Frames& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A square wave of `cycle` frames, high for the first half of each cycle.
std::function<double(double)> Square(double cycle, double amplitude) {
    return [=](double i) { return std::fmod(i, cycle) < cycle / 2 ? amplitude : -amplitude; };
}

std::function<double(double)> Sine(double cycle, double amplitude) {
    return [=](double i) { return amplitude * std::sin(2 * Pi * i / cycle); };
}

// A fundamental of `cycle` frames with a second harmonic `ratio` times as
// strong (its power ratio^2 times the fundamental's), peaking near `peak`.
std::function<double(double)> WithSecondHarmonic(double cycle, double ratio, double peak) {
    const double scale = peak / (1 + ratio);
    return [=](double i) {
        return scale * (std::sin(2 * Pi * i / cycle) + ratio * std::sin(4 * Pi * i / cycle));
    };
}

// White noise, uniform in -1..1, from the minimal standard generator (its
// sequence is fixed by the C++ standard).
class WhiteNoise {
public:
    double Next() {
        const auto span = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min());
        return 2.0 * static_cast<double>(engine_() - std::minstd_rand::min()) / span - 1.0;
    }

private:
    std::minstd_rand engine_; // the default seed, 1
};

Frames Noise(std::size_t count, double amplitude) {
    WhiteNoise noise;
    return Make(count, [&](double) { return amplitude * noise.Next(); });
}

SampleVoice Analyse(const Frames& pcm, std::uint32_t loopStart = 0, std::uint32_t loopEnd = 0,
                    bool bidirectional = false) {
    return AnalyseSample(SampleWave{pcm, loopStart, loopEnd, bidirectional});
}

// The whole of `pcm` as a forward loop.
SampleVoice AnalyseLooped(const Frames& pcm) {
    return Analyse(pcm, 0, static_cast<std::uint32_t>(pcm.size()));
}

void ExpectExactTone(const SampleVoice& v, double cycle, bool held = true) {
    EXPECT_EQ(v.kind, Kind::Tone);
    EXPECT_DOUBLE_EQ(v.cycle, cycle);
    EXPECT_FALSE(v.estimated);
    EXPECT_EQ(v.held, held);
}

void ExpectEstimatedTone(const SampleVoice& v, double cycle, double tolerance, bool held) {
    EXPECT_EQ(v.kind, Kind::Tone);
    EXPECT_NEAR(v.cycle, cycle, tolerance);
    EXPECT_TRUE(v.estimated);
    EXPECT_EQ(v.held, held);
}

TEST(AnalyseSample, SilentWhenNothingChanges) {
    struct Case {
        std::string what;
        Frames pcm;
        std::uint32_t loopStart;
        std::uint32_t loopEnd;
    };
    const Case cases[] = {
        {"no frames", {}, 0, 0},
        {"no frames, a loop past the data", {}, 0, 32},
        {"1000 zero frames", Frames(1000, 0), 0, 0},
        {"1000 zero frames looped", Frames(1000, 0), 0, 1000},
        {"a constant value", Frames(1000, 4096), 0, 0},
        {"one frame looped (a constant value)", Frames(1, 1000), 0, 1},
        {"a constant value with its last frame looped", Frames(500, -300), 499, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleVoice v = Analyse(c.pcm, c.loopStart, c.loopEnd);
        EXPECT_EQ(v.kind, Kind::Silent);
        EXPECT_FALSE(v.held);
    }
}

TEST(AnalyseSample, SoundWithASilentLoopOrOnePastItsDataPlaysOnce) {
    // A sine of 25 frames, then a one-frame loop; the two zero frames an Amiga
    // sample without a loop starts with, looped, then the sine; the sine with
    // a loop past its end.
    const Frames sine = Make(3000, Sine(25, 20000));
    ExpectEstimatedTone(Analyse(Append(sine, Frames(1, 0)), 3000, 3001), 25, 0.02, false);
    ExpectEstimatedTone(Analyse(Append(Frames(2, 0), sine), 0, 2), 25, 0.02, false);
    ExpectEstimatedTone(Analyse(sine, 3000, 3100), 25, 0.02, false);
}

TEST(AnalyseSample, SingleCycleLoopIsItsLength) {
    struct Case {
        std::string what;
        Frames pcm;
        std::uint32_t loopStart;
        std::uint32_t loopEnd;
        double cycle;
    };
    const Frames square32 = Make(32, Square(32, 16384));
    const Case cases[] = {
        {"32-frame square", square32, 0, 32, 32},
        {"64-frame square", Make(64, Square(64, 16384)), 0, 64, 64},
        {"32-frame square after 200 frames of noise", Append(Noise(200, 20000), square32), 200, 232,
         32},
        {"32-frame square, the loop's end past the data", square32, 0, 40, 32},
        {"32-frame square of 8-bit values 0 and 127",
         Make(32, [](double i) { return std::fmod(i, 32) < 16 ? 0x7f00 : 0; }), 0, 32, 32},
        {"two frames", Frames{-8192, 8192}, 0, 2, 2},
        {"64-frame fundamental with a 2nd harmonic twice as strong",
         Make(64, WithSecondHarmonic(64, 2, 30000)), 0, 64, 64},
        {"2048-frame sine", Make(2048, Sine(2048, 20000)), 0, 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectExactTone(Analyse(c.pcm, c.loopStart, c.loopEnd), c.cycle);
    }
}

TEST(AnalyseSample, LoopLongerThanTheLongestCycleHasNoPitch) {
    // One cycle of 2049 frames: past the 2048 lags measured.
    const SampleVoice v = AnalyseLooped(Make(2049, Sine(2049, 20000)));
    EXPECT_EQ(v.kind, Kind::Noise);
    EXPECT_TRUE(v.held);
}

TEST(AnalyseSample, LoopOfWholeCyclesIsAFractionOfIt) {
    struct Case {
        std::string what;
        Frames pcm;
        double cycle;
    };
    // A triangle of 16 frames: 0, 4096, ..., 16384 (frame 4), ..., -16384 (frame 12).
    const auto triangle = [](double i) {
        const double at = std::fmod(i + 4, 16);
        return at < 8 ? -16384 + 4096 * at : 16384 - 4096 * (at - 8);
    };
    const Case cases[] = {
        {"64 frames: four cycles of a triangle", Make(64, triangle), 16},
        {"100 frames: three cycles with a strong 2nd harmonic",
         Make(100, WithSecondHarmonic(100.0 / 3, 2, 30000)), 100.0 / 3},
        {"99 frames: three cycles with a strong 2nd harmonic",
         Make(99, WithSecondHarmonic(33, 2, 30000)), 33},
        {"1000 frames: 27 cycles of a sine", Make(1000, Sine(1000.0 / 27, 20000)), 1000.0 / 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectExactTone(AnalyseLooped(c.pcm), c.cycle);
    }
}

TEST(AnalyseSample, ShorterLagWinsFromNinetyPercentOfTheHighest) {
    // One cycle of sin(x) + a sin(2x): n at half the loop is (a^2 - 1) / (a^2 + 1).
    // n = 0.895 there stays below 0.9 of the loop's own 1; n = 0.905 does not.
    const double below = std::sqrt(1.895 / 0.105);
    const double above = std::sqrt(1.905 / 0.095);
    ExpectExactTone(AnalyseLooped(Make(64, WithSecondHarmonic(64, below, 30000))), 64);
    ExpectExactTone(AnalyseLooped(Make(64, WithSecondHarmonic(64, above, 30000))), 32);
}

TEST(AnalyseSample, PingPongLoopPlaysForwardThenBack) {
    // A ramp of L frames played forward then back is a triangle of 2L - 2 frames.
    const auto ramp = [](std::size_t length) {
        const double step = 32000.0 / static_cast<double>(length - 1);
        return Make(length, [=](double i) { return -16000 + step * i; });
    };
    struct Case {
        std::size_t length;
        double cycle;
    };
    const Case cases[] = {{2, 2}, {33, 64}, {200, 398}, {1025, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ramp of " << c.length);
        const Frames pcm = ramp(c.length);
        ExpectExactTone(Analyse(pcm, 0, static_cast<std::uint32_t>(c.length), true), c.cycle);
        // Forward, the same ramp is one cycle of a sawtooth.
        ExpectExactTone(Analyse(pcm, 0, static_cast<std::uint32_t>(c.length), false),
                        static_cast<double>(c.length));
    }
    // 1026 frames: a cycle of 2050, past the 2048 lags measured.
    const SampleVoice v = Analyse(ramp(1026), 0, 1026, true);
    EXPECT_EQ(v.kind, Kind::Noise);
    EXPECT_TRUE(v.held);
}

TEST(AnalyseSample, RecordedLoopIsMeasured) {
    struct Case {
        std::string what;
        Frames pcm;
        bool bidirectional;
    };
    // A sound of two harmonics whose cycle, 37.3 frames, does not divide the loop.
    const auto sound = [](double i) {
        return 12000 * std::sin(2 * Pi * i / 37.3) + 6000 * std::sin(4 * Pi * i / 37.3 + 0.7);
    };
    const Case cases[] = {
        {"1000 frames", Make(1000, sound), false},
        {"1000 frames ping-pong", Make(1000, sound), true},
        {"5000 frames", Make(5000, sound), false},
        {"65536 frames ping-pong", Make(65536, sound), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleVoice v =
            Analyse(c.pcm, 0, static_cast<std::uint32_t>(c.pcm.size()), c.bidirectional);
        ExpectEstimatedTone(v, 37.3, 0.05, true);
    }
}

TEST(AnalyseSample, SampleWithoutLoopSoundsThePitchOfItsStart) {
    struct Case {
        std::string what;
        Frames pcm;
        double cycle;
    };
    const Case cases[] = {
        {"sine of 20.5 frames", Make(4000, Sine(20.5, 20000)), 20.5},
        {"square of 25 frames", Make(4000, Square(25, 16384)), 25},
        {"40 frames with a 2nd harmonic twice as strong",
         Make(4000, WithSecondHarmonic(40, 2, 30000)), 40},
        {"a decaying sine of 50 frames",
         Make(20000,
              [](double i) { return 30000 * std::exp(-i / 3000) * std::sin(2 * Pi * i / 50); }),
         50},
        {"a sine of 30 frames after 5000 zero frames",
         Append(Frames(5000, 0), Make(4000, Sine(30, 20000))), 30},
        {"300 frames of a sine of 20.5 frames", Make(300, Sine(20.5, 20000)), 20.5},
        {"a sine of 30 frames, then one of 50 frames",
         Append(Make(4096, Sine(30, 20000)), Make(4096, Sine(50, 20000))), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectEstimatedTone(Analyse(c.pcm), c.cycle, 0.02, false);
    }
}

TEST(AnalyseSample, SharpeningTakesOnlyThePeaksOfTheCyclesMultiples) {
    // A sine of 40 frames with a frame-by-frame alternation of almost its
    // power: n is high at every even lag, and its lobe around lag 0 reaches
    // lag 2, so the first peak after it lies at 4 and the highest near it at
    // 2. The peak near twice the cycle is that same peak at 2, no multiple's:
    // the cycle stays as placed, about 2 frames (it once halved at every
    // multiple until it was no number at all).
    const Frames pcm = Make(4000, [](double i) {
        return 10000 * std::sin(2 * Pi * i / 40) + (std::fmod(i, 2) < 1 ? 6930 : -6930);
    });
    const SampleVoice voice = Analyse(pcm);
    ASSERT_EQ(voice.kind, Kind::Tone);
    EXPECT_GE(voice.cycle, 1.5);
    EXPECT_LE(voice.cycle, 2.5);
}

TEST(AnalyseSample, QuietStartBelowASixteenthOfTheLoudestIsSkipped) {
    // A quiet square of 70 frames, then a loud one of 30 frames at 16,000:
    // the quiet one is skipped at 999, not at 1000 (1000 x 16 = 16,000).
    const Frames loud = Make(4096, Square(30, 16000));
    ExpectEstimatedTone(Analyse(Append(Make(5000, Square(70, 999)), loud)), 30, 0.02, false);
    ExpectEstimatedTone(Analyse(Append(Make(5000, Square(70, 1000)), loud)), 70, 0.02, false);
    // Noise at a sixteenth is not skipped, and has no pitch.
    const SampleVoice v = Analyse(Append(Noise(5000, 1100), loud));
    EXPECT_EQ(v.kind, Kind::Noise);
    EXPECT_FALSE(v.held);
}

TEST(AnalyseSample, LoudestIsSoughtOverTheFirst65536Frames) {
    // A quiet square of 30 frames from frame 0, a loud one of 50 frames from
    // frame 65,535 (the last searched) or 65,536 (the first not searched).
    const Frames loud = Make(4096, Square(50, 20000));
    ExpectEstimatedTone(Analyse(Append(Make(65535, Square(30, 1000)), loud)), 50, 0.02, false);
    ExpectEstimatedTone(Analyse(Append(Make(65536, Square(30, 1000)), loud)), 30, 0.02, false);
}

TEST(AnalyseSample, NoiseHasNoPitch) {
    struct Case {
        std::string what;
        Frames pcm;
        bool looped;
    };
    const Case cases[] = {
        {"4096 frames", Noise(4096, 20000), false},
        {"100,000 frames", Noise(100000, 20000), false},
        {"3 frames", Frames{100, -200, 300}, false},
        {"a 65-frame loop", Noise(65, 20000), true},
        {"a 1000-frame loop", Noise(1000, 20000), true},
        {"a 5000-frame loop", Noise(5000, 20000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleVoice v = c.looped ? AnalyseLooped(c.pcm) : Analyse(c.pcm);
        EXPECT_EQ(v.kind, Kind::Noise);
        EXPECT_EQ(v.held, c.looped);
    }
}

TEST(AnalyseSample, LoopOfUpTo64FramesIsAToneWhateverItHolds) {
    ExpectExactTone(AnalyseLooped(Noise(64, 20000)), 64);
    EXPECT_EQ(AnalyseLooped(Noise(65, 20000)).kind, Kind::Noise);
}

// A periodic sound with white noise added, the periodic part holding `share`
// of the power (a uniform noise of amplitude 1 has power 1/3).
Frames NoisySound(std::size_t count, const std::function<double(double)>& unitSine, double share) {
    const double amplitude = std::sqrt(2.0 / 3.0 * share / (1 - share));
    const double scale = 10000 / (amplitude + 1);
    WhiteNoise noise;
    return Make(count, [&](double i) { return scale * (amplitude * unitSine(i) + noise.Next()); });
}

TEST(AnalyseSample, PitchNeedsAPeakOfHalf) {
    // n peaks at about the periodic share at every multiple of 40 frames; the
    // highest of the fifty or so peaks rides about 0.05 higher on the noise.
    // The cycle is placed on the peaks of its multiples.
    const auto sine40 = Sine(40, 1);
    ExpectEstimatedTone(Analyse(NoisySound(4096, sine40, 0.6)), 40, 0.02, false);
    ExpectEstimatedTone(Analyse(NoisySound(4096, sine40, 0.48)), 40, 0.02, false);
    EXPECT_EQ(Analyse(NoisySound(4096, sine40, 0.42)).kind, Kind::Noise);
}

TEST(AnalyseSample, LongLoopIsOneCycleWhenItsNeighbouringFramesCorrelateByHalf) {
    // One cycle of a sine over 1000 frames, with noise: n(1) is about the
    // sine's share, a little less on this noise.
    const auto sine1000 = Sine(1000, 1);
    ExpectExactTone(AnalyseLooped(NoisySound(1000, sine1000, 0.56)), 1000);
    EXPECT_EQ(AnalyseLooped(NoisySound(1000, sine1000, 0.5)).kind, Kind::Noise);
}

TEST(AnalyseSample, MillionFrameSamples) {
    // The cost does not grow with the data: a million frames are measured
    // over their start, and a loop over its first frames.
    const Frames sine = Make(1000000, Sine(100, 20000));
    ExpectEstimatedTone(Analyse(sine), 100, 0.02, false);
    ExpectExactTone(Analyse(sine, 0, 1000000), 100);
    // Ping-pong, 65,536 frames are 655.36 cycles: no whole number.
    ExpectEstimatedTone(Analyse(sine, 500000, 565536, true), 100, 0.02, true);
    const Frames late = Append(Frames(999000, 0), Make(1000, Sine(100, 20000)));
    ExpectEstimatedTone(Analyse(late), 100, 0.02, false);
}

} // namespace
} // namespace kovax::tracker
