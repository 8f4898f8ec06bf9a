#include "tracker/sample_cycle.h"

#include "tracker/correlation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kovax::tracker {
namespace {

constexpr std::size_t MaxCycle = 2048;         // frames: the longest lag measured
constexpr std::size_t Window = 2048;           // frames compared at each lag
constexpr double PitchedPeak = 0.5;            // a peak below this: no measurable pitch
constexpr double FundamentalShare = 0.9;       // of the highest peak, for the first peak taken
constexpr std::size_t AlwaysToneLoop = 64;     // frames: a loop this short is a tone
constexpr double SmoothLoop = 0.5;             // n(1) of a longer loop that holds one cycle
constexpr double WholeCyclesTolerance = 0.5;   // frames: k cycles that span the loop to this
constexpr std::size_t LoudnessScan = 65536;    // frames searched for the loudest at the start
constexpr std::int32_t StartLevelDivisor = 16; // the sound starts at 1/16 of the loudest

// The frames compared, their mean taken off, and how they are compared: at
// each lag, the first `window` frames (fewer where the lag leaves fewer) with
// the ones `lag` frames on.
struct Stretch {
    std::vector<std::int32_t> frames;  // the sound, mean taken off
    std::vector<std::int64_t> squares; // squares[i]: the sum of frames[j]^2 for j < i
    std::size_t window = 0;            // frames compared at each lag, at most
};

// One peak of the normalised square difference function.
struct Peak {
    std::size_t lag = 0; // the lag of the highest value in a positive lobe
    double value = 0;    // n at that lag
};

bool AllEqual(std::span<const std::int16_t> frames) {
    return std::adjacent_find(frames.begin(), frames.end(), std::not_equal_to<>()) == frames.end();
}

// The stretch of `frames` compared `window` frames at a time, with the mean
// of its first `meanOf` frames, rounded to a whole value, taken off: the pitch
// does not depend on an offset, and the peak picking needs the function to go
// negative between cycles.
Stretch MakeStretch(std::vector<std::int32_t> frames, std::size_t meanOf, std::size_t window) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < meanOf; ++i) {
        sum += frames[i];
    }
    const auto count = static_cast<double>(meanOf);
    const auto mean = static_cast<std::int32_t>(std::lround(static_cast<double>(sum) / count));
    Stretch s;
    s.squares.assign(frames.size() + 1, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] -= mean;
        s.squares[i + 1] = s.squares[i] + std::int64_t{frames[i]} * frames[i];
    }
    s.frames = std::move(frames);
    s.window = window;
    return s;
}

// n(lag) = 2 sum(x[i] x[i+lag]) / sum(x[i]^2 + x[i+lag]^2) over the window,
// for lags 0..maxLag, maxLag below the stretch's length. The powers are exact
// (a frame is at most 65,535 from the mean, so a square is below 2^32, and a
// stretch holds at most 4,096 frames); the products come by transform.
std::vector<double> Nsdf(const Stretch& s, std::size_t maxLag) {
    const std::span<const std::int32_t> x = s.frames;
    const std::vector<double> products =
        CrossCorrelation(x.first(std::min(s.window, x.size())), x, maxLag);
    std::vector<double> n(maxLag + 1, 0.0);
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        const std::size_t count = std::min(s.window, x.size() - lag);
        const std::int64_t power = s.squares[count] + (s.squares[lag + count] - s.squares[lag]);
        if (power > 0) {
            n[lag] = 2.0 * products[lag] / static_cast<double>(power);
        }
    }
    return n;
}

// The highest value of each positive lobe after the one around lag 0. A lobe
// still rising at the last lag is no peak, unless that lag is the whole
// loop's length (where n is 1).
std::vector<Peak> KeyMaxima(const std::vector<double>& n, bool lastLagIsPeak) {
    std::vector<Peak> peaks;
    std::size_t lag = 1;
    while (lag < n.size() && n[lag] > 0) {
        ++lag;
    }
    while (lag < n.size()) {
        while (lag < n.size() && n[lag] <= 0) {
            ++lag;
        }
        if (lag == n.size()) {
            break;
        }
        Peak best{lag, n[lag]};
        while (lag < n.size() && n[lag] > 0) {
            if (n[lag] > best.value) {
                best = Peak{lag, n[lag]};
            }
            ++lag;
        }
        if (lag < n.size() || lastLagIsPeak) {
            peaks.push_back(best);
        }
    }
    return peaks;
}

// The fundamental's peak: the first reaching FundamentalShare of the highest.
// Nothing when there is no peak or the highest is below PitchedPeak.
std::optional<Peak> Fundamental(const std::vector<Peak>& peaks) {
    double highest = 0;
    for (const Peak& p : peaks) {
        highest = std::max(highest, p.value);
    }
    if (highest < PitchedPeak) {
        return std::nullopt;
    }
    for (const Peak& p : peaks) {
        if (p.value >= FundamentalShare * highest) {
            return p;
        }
    }
    return std::nullopt;
}

// How far the top of the parabola through n at three neighbouring lags lies
// from the middle one, in lags (-0.5 to 0.5).
double ParabolaShift(double before, double at, double after) {
    const double curve = before - 2.0 * at + after;
    return curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
}

// The peak's lag moved to the top of the parabola through it and its neighbours.
double Refine(const std::vector<double>& n, std::size_t lag) {
    if (lag + 1 >= n.size()) {
        return static_cast<double>(lag);
    }
    return static_cast<double>(lag) + ParabolaShift(n[lag - 1], n[lag], n[lag + 1]);
}

// A peak of n placed between lags.
struct FinePeak {
    double lag = 0;   // the top of the parabola through the peak and its neighbours
    double value = 0; // n at the peak's whole lag
};

// The highest peak of n within two lags of `around`: nothing when it is not a
// peak (n rises past the lags searched), is below `floor`, or needs lags
// outside n.
std::optional<FinePeak> PeakNear(const std::vector<double>& n, std::size_t around, double floor) {
    constexpr std::size_t Near = 2; // lags searched either side of `around`
    if (around < Near + 2 || around + Near + 1 >= n.size()) {
        return std::nullopt;
    }
    std::size_t best = around - Near;
    for (std::size_t lag = best + 1; lag <= around + Near; ++lag) {
        if (n[lag] > n[best]) {
            best = lag;
        }
    }
    if (n[best - 1] > n[best] || n[best + 1] > n[best] || n[best] < floor) {
        return std::nullopt;
    }
    return FinePeak{Refine(n, best), n[best]};
}

// The cycle whose peak lies near `lag`, sharpened on the peaks of its
// multiples: measured again near 2, 4, 8... times the cycle while a peak at
// least FundamentalShare as high is found within half a cycle of there, so that the error of
// placing one peak is divided by the multiple. Near a peak of a sine of 40 frames n moves by less
// than 0.01 from one lag to the next, and noise mixed into the sound moves it about as much.
std::optional<double> MeasureCycle(const std::vector<double>& n, std::size_t lag) {
    const std::optional<FinePeak> first = PeakNear(n, lag, 0.0);
    if (!first) {
        return std::nullopt;
    }
    double cycle = first->lag;
    for (double multiple = 2;; multiple *= 2) {
        const double expected = cycle * multiple;
        const auto around = static_cast<std::size_t>(std::lround(expected));
        const std::optional<FinePeak> peak = PeakNear(n, around, FundamentalShare * first->value);
        // Only the multiple's own peak, nearer its lag than the neighbouring
        // multiples' (a peak of a shorter lag found near a short cycle's
        // multiple would shrink the cycle at every step).
        if (!peak || std::abs(peak->lag - expected) > cycle / 2) {
            return cycle;
        }
        cycle = peak->lag / multiple;
    }
}

SampleVoice Tone(double cycle, bool estimated, bool held) {
    return SampleVoice{SampleVoice::Kind::Tone, cycle, estimated, held};
}

SampleVoice Noise(bool held) {
    return SampleVoice{SampleVoice::Kind::Noise, 0, false, held};
}

// The cycle of a recorded loop measured over its frames as they lie, near
// `lag`, where the cycle measured round was found. Round, the frames across
// the loop's end pull the peak towards a whole fraction of the loop; as they
// lie, the peak is the sound's own. Nothing when the loop holds less than two
// cycles, or no peak is found near `lag`.
std::optional<double> CycleAsLaid(std::span<const std::int16_t> loop, std::size_t lag) {
    const std::size_t length = std::min(loop.size(), Window + MaxCycle);
    const auto end = loop.begin() + static_cast<std::ptrdiff_t>(length);
    const Stretch s = MakeStretch(std::vector<std::int32_t>(loop.begin(), end), length, Window);
    return MeasureCycle(Nsdf(s, std::min(MaxCycle, length / 2)), lag);
}

// A loop whose frames are not all equal.
SampleVoice AnalyseLoop(std::span<const std::int16_t> loop, bool bidirectional) {
    const std::size_t length = loop.size();
    const std::size_t period = bidirectional && length > 1 ? 2 * length - 2 : length;
    // A loop that fits is compared with itself round its whole length (the
    // stretch holds it twice); a longer one over Window frames, round.
    const bool whole = period <= MaxCycle;
    const std::size_t maxLag = whole ? period : MaxCycle;
    std::vector<std::int32_t> played(whole ? 2 * period : Window + MaxCycle);
    for (std::size_t j = 0; j < played.size(); ++j) {
        const std::size_t at = j % period;
        played[j] = loop[at < length ? at : period - at];
    }
    const std::size_t meanOf = whole ? period : played.size();
    const Stretch s = MakeStretch(std::move(played), meanOf, whole ? period : Window);
    const std::vector<double> n = Nsdf(s, maxLag);
    const std::optional<Peak> peak = Fundamental(KeyMaxima(n, whole));
    if (!peak) {
        return Noise(true);
    }
    if (whole && peak->lag == period) {
        if (period <= AlwaysToneLoop || n[1] >= SmoothLoop) {
            return Tone(static_cast<double>(period), false, true);
        }
        return Noise(true);
    }
    const double cycle = Refine(n, peak->lag);
    const double cycles = std::round(static_cast<double>(period) / cycle);
    if (std::abs(cycles * cycle - static_cast<double>(period)) <= WholeCyclesTolerance) {
        return Tone(static_cast<double>(period) / cycles, false, true);
    }
    return Tone(CycleAsLaid(loop, peak->lag).value_or(cycle), true, true);
}

// A sample without a loop (or with a silent one) whose frames are not all equal.
SampleVoice AnalyseOneShot(std::span<const std::int16_t> pcm) {
    std::size_t start = 0;
    while (pcm[start] == 0) {
        ++start;
    }
    const std::size_t scanEnd = std::min(pcm.size(), start + LoudnessScan);
    std::int32_t loudest = 0;
    for (std::size_t i = start; i < scanEnd; ++i) {
        loudest = std::max(loudest, std::abs(std::int32_t{pcm[i]}));
    }
    while (std::abs(std::int32_t{pcm[start]}) * StartLevelDivisor < loudest) {
        ++start;
    }
    const std::size_t length = std::min(pcm.size() - start, Window + MaxCycle);
    const std::size_t maxLag = std::min(MaxCycle, length / 2);
    if (maxLag < 2) {
        return Noise(false);
    }
    const auto from = pcm.begin() + static_cast<std::ptrdiff_t>(start);
    const Stretch s =
        MakeStretch(std::vector<std::int32_t>(from, from + static_cast<std::ptrdiff_t>(length)),
                    length, Window);
    const std::vector<double> n = Nsdf(s, maxLag);
    const std::optional<Peak> peak = Fundamental(KeyMaxima(n, false));
    if (!peak) {
        return Noise(false);
    }
    return Tone(MeasureCycle(n, peak->lag).value_or(Refine(n, peak->lag)), true, false);
}

} // namespace

SampleVoice AnalyseSample(const SampleWave& wave) {
    const std::span<const std::int16_t> pcm = wave.pcm;
    const std::size_t loopEnd = std::min<std::size_t>(wave.loopEnd, pcm.size());
    if (wave.loopStart < loopEnd) {
        const std::span<const std::int16_t> loop =
            pcm.subspan(wave.loopStart, loopEnd - wave.loopStart);
        if (!AllEqual(loop)) {
            return AnalyseLoop(loop, wave.bidirectional);
        }
    }
    if (AllEqual(pcm)) {
        return SampleVoice{};
    }
    return AnalyseOneShot(pcm);
}

} // namespace kovax::tracker
