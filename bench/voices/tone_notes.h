// The tone notes a tracker sounds, frame by frame: the module played by the
// tracker library a tick at a time on a clock of its own (tick i starts at
// the sum of the earlier ticks' lengths, 2.5 / BPM s each), and frame n taken
// from the tick that holds the time n / rate s.
//
// A channel sounds a tone note on a frame when its sample plays at a period
// above 0 with a final volume above 0, and the sample analysis finds a tone
// in it; the chip period it should sound at is the tone period of the
// playback rate over the sample's cycle. The song ends where the tracker goes
// back to a place it has played, where it stops, or where an XM's F00 row
// begins.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kovax::bench {

// One channel's tone note on one frame.
struct ToneNote {
    std::uint16_t channel = 0; // the tracker channel
    std::uint16_t period = 0;  // the chip tone period its pitch gives
    std::uint8_t volume = 0;   // its final volume, 1..64
};

// A module as its tracker plays it.
struct TrackerTones {
    std::uint16_t channels = 0;                // tracker channels
    std::vector<std::vector<ToneNote>> frames; // the tone notes of each frame
    std::vector<std::uint16_t> noises;         // by frame: how many channels sound a noise
};

// The module in `bytes` played at `frameRate` frames per second; nullopt when
// the library reads no module there. Throws std::runtime_error for a tick of
// 0 BPM, or tempos too many to count the time exactly.
std::optional<TrackerTones> PlayToneNotes(std::span<const std::uint8_t> bytes,
                                          std::uint16_t frameRate);

} // namespace kovax::bench
