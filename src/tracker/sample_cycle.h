// How a tracker sample sounds on the chip: silent, a tone with the length of
// one cycle of its waveform, or noise. A tone voice then sounds the pitch the
// tracker plays, f_tone = f_play / cycle, where f_play is the rate in Hz at
// which the tracker steps through the sample's frames.
//
// What counts is what plays while a note is held:
//
// - Silent: no frames, or all frames equal (a constant value is no sound).
// - A loop counts when its frames are not all equal. It plays round: a
//   forward loop of L frames repeats every L frames, a ping-pong loop plays
//   forward then back, every 2L - 2 frames (its end frames are not played
//   twice). A loop of equal frames (any 1-frame loop, or the two zero frames
//   an Amiga sample without a loop repeats) is silence when held: the sample
//   is measured as one without a loop, and is not `held`. So is a loop that
//   lies past the data (its end is cut to the data's end).
//
// The measure is the normalised square difference function,
// n(lag) = 2 sum x[i] x[i+lag] / sum (x[i]^2 + x[i+lag]^2) over a window of
// 2048 frames (fewer where the data ends first, a whole loop of up to 2048),
// their mean taken off: -1..1, and 1 at a lag after which the sound repeats
// exactly. Its peaks are the highest values of its positive lobes
// after the one around lag 0. The cycle is the first peak that reaches 0.9 of
// the highest: the fundamental, not a harmonic (whose peaks are lower) nor a
// multiple of the cycle (whose peaks come later). For a wave of a fundamental
// and its second harmonic the harmonic wins only when it holds 19 times the
// fundamental's power (n = 0.9 at half the cycle). A peak is placed between
// lags by the parabola through it and its neighbours; a measured cycle is then
// sharpened on the peaks near 2, 4, 8... times it (within half a cycle of the
// multiple), while they reach 0.9 of the first, dividing the error of one
// peak by the multiple.
//
// - A loop of up to 2048 frames played round is compared with itself round
//   its whole length, for lags 1 to its length (where n = 1):
//   - When the first peak to reach 0.9 is the loop's own length, the loop
//     holds one cycle of a wave: cycle = its length, exactly. A loop of more
//     than 64 frames counts so only when neighbouring frames correlate by at
//     least 0.5 (n(1) is the power-weighted mean of cos(2 pi h / L) over the
//     loop's harmonics h: about 0 for white noise, at least 0.5 when the power
//     lies mostly below harmonic L / 6); with less it is noise. Up to 64
//     frames any loop repeats fast enough to be heard as a tone (at 130 Hz or
//     more when played at 8,363 Hz), whatever it holds.
//   - When k cycles (measured round) span the loop to within half a frame,
//     the loop holds k whole cycles: cycle = L / k exactly (a loop of four
//     cycles of a wave gives L / 4). Round, the frames across the loop's end
//     pull the peak towards such a fraction, as the ear hears the loop.
//   - Otherwise the loop holds a recorded sound: its cycle is measured again
//     near that peak over the loop's frames as they lie (its first 4096), not
//     round, where the loop's end does not pull it; it is `estimated`. A loop
//     holding less than two cycles keeps the cycle measured round.
// - A longer loop is measured over 4096 frames of it played round from its
//   start, with lags 1 to 2048: a cycle of more than 2048 frames is not
//   measured. With no peak of at least 0.5 it is noise; otherwise as above,
//   from the whole cycles on.
// - A sample without a loop sounds the pitch of its start. From its first
//   frame that is not zero, the frames quieter than 1/16 of the loudest of the
//   next 65,536 are skipped; the measure runs over the next 4096 frames (or
//   fewer, with lags up to half of them), not round, with lags 1 to 2048, and
//   the cycle is `estimated`. With no peak of at least 0.5 it is noise.
//
// Why 0.5: for a periodic sound with uncorrelated noise added, n at the cycle
// is the periodic part's share of the power; below 0.5 the noise is the
// louder part. White noise alone gives about 0; the highest of the fifty or
// so peaks of a 40-frame cycle over 4096 frames rides about 0.05 above the
// share, so a sound is measured from a share of about 0.45.
//
// Cost: n for lags up to 2048 over 2048 frames by fast Fourier transform
// (two transforms of 4096 points, about 2 million instructions), twice at most
// (round, then as laid), and two passes over the frames at most (are they all
// equal, where does the sound start), whatever the sample's length.
#pragma once

#include <cstdint>
#include <span>

namespace kovax::tracker {

// One sample's data as a tracker holds it, values scaled to 16 bits (8-bit
// data shifted left by 8).
struct SampleWave {
    std::span<const std::int16_t> pcm; // every sample frame
    std::uint32_t loopStart = 0;       // first frame of the loop
    std::uint32_t loopEnd = 0;  // one past its last frame; a loop when loopEnd > loopStart (an
                                // end past the data is taken as the data's end)
    bool bidirectional = false; // the loop plays forward then backward (ping-pong)
};

// How a sample sounds on the chip.
struct SampleVoice {
    enum class Kind { Silent, Tone, Noise };
    Kind kind = Kind::Silent; // what the sample sounds as
    double cycle = 0;         // Tone: sample frames per cycle of its fundamental
    bool estimated = false;   // Tone: the cycle was measured, not the loop's length or a whole
                              // fraction of it
    bool held = false; // Tone or Noise: the sound lasts while the note is held (a loop that is
                       // not silent); otherwise it ends with the sample's data
};

// Finds how `wave` sounds when played by the rules above.
SampleVoice AnalyseSample(const SampleWave& wave);

} // namespace kovax::tracker
