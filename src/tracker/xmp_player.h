// The tracker library behind one module: loading, the module's samples, and
// its player stepped one tick at a time, each tick's state turned into our
// records. Private to the tracker replay; libxmp's types stay in the .cpp.
#pragma once

#include "tracker/sample_cycle.h"
#include "tracker/tracker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kovax::tracker {

// A cell of the row a channel plays, as the tracker library holds it.
struct TrackerEvent {
    std::uint8_t note = 0;       // 0 none, else the library's key + 1, or one of its key-off codes
    std::uint8_t instrument = 0; // 0 none, else instrument number + 1
    std::uint8_t volume = 0;     // volume column, 0 none
    std::uint8_t effect = 0;     // the library's effect code
    std::uint8_t param = 0;
    std::uint8_t effect2 = 0; // a second effect (the volume column's, in XM and IT)
    std::uint8_t param2 = 0;
};

// One tracker channel during one tick.
struct ChannelTick {
    std::int16_t sample = -1;     // index of the sample playing, -1 none
    std::int16_t instrument = -1; // index of its instrument, -1 none
    double period = 0;            // final period in Amiga units (428 is C of the reference rate)
    std::uint8_t volume = 0;      // final volume 0..64: envelopes, fadeout, tremolo, global volume
    std::uint32_t position = 0;   // frame of the sample being played
    TrackerEvent event;           // the cell of the row, the same on every tick of it
};

// One tick as the tracker played it.
struct TickState {
    TrackerPlace place;
    std::uint16_t tick = 0;  // tick of the row, 0 first
    std::uint16_t speed = 0; // ticks per row
    std::uint16_t bpm = 0;   // tempo: a tick lasts 2.5 / bpm s
    bool looped = false;     // the tracker went back to a place it had played: this tick is there
    std::vector<ChannelTick> channels;
};

// The library runs in a child process of its own, which streams the
// module's facts, its samples and then each tick's state through a pipe: a
// module that makes the library read or write where it should not can end
// that process, never this one (Next then throws LibraryFault).
class TrackerSong::Player {
public:
    // The module in `bytes`; nullptr when the library reads none there (or
    // fails while it reads it). Throws std::bad_alloc when no process or pipe
    // can be had.
    static std::unique_ptr<Player> Load(std::span<const std::uint8_t> bytes);
    ~Player(); // ends the library's process and waits for it
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    SongFacts Facts() const { return facts_; }

    // The module is an Extended module (XM).
    bool IsXm() const { return xm_; }

    // Samples of the module, and each one's waveform (values in 16 bits).
    std::size_t SampleCount() const { return samples_.size(); }
    SampleWave Wave(std::size_t sample) const;

    // Hz at which a sample plays at `period`: the format's reference clock
    // over the period.
    double PlaybackRate(double period) const;

    // Plays the next tick into `tick` (its channels' room kept from call to
    // call); false once the song has stopped. Throws LibraryFault when the
    // library's process ended before the song did.
    bool Next(TickState& tick);

    // One sample's values as 16-bit numbers, and its loop.
    struct Sample {
        std::vector<std::int16_t> values;
        std::uint32_t loopStart = 0;
        std::uint32_t loopEnd = 0; // 0: no loop
        bool bidirectional = false;
    };

private:
    class Inlet; // the read end of the pipe, buffered
    Player(int child, std::unique_ptr<Inlet> inlet);
    bool ReadModule(); // the facts and samples the library's process sends first

    int child_ = -1; // the library's process
    std::unique_ptr<Inlet> inlet_;
    SongFacts facts_;
    std::vector<Sample> samples_;
    double referenceClock_ = 0; // Hz x period: the rate of a sample at period 1
    bool xm_ = false;           // the module is an XM file
    bool ended_ = false;        // the song's end was read
};

} // namespace kovax::tracker
