// The conversion engine: replays the song tick by tick and turns every tick
// into one register frame in the FrameStore.
#pragma once

#include "model/model.h"
#include "storage/storage.h"

#include <cstdint>
#include <span>

namespace kovax::engine {

// The switches the replay follows.
struct ReplaySettings {
    bool useDigidrums = false;      // digidrum-channel notes start digidrums
    bool modVibrato = false;        // vibrato position reset on tick 0 of a vibrato row
    bool useAltPitchTable = false;  // tone periods from the alternative table
    bool logVolume = false;         // volumes through the logarithmic curve
    std::uint8_t xmDrumChannel = 3; // tracker channel that carries the digidrums, 0..3
    std::uint8_t ymDrumChannel = 0; // chip voice the digidrums play on, 0..2
};

// Where in the song a tick is played.
struct PlayPlace {
    std::uint8_t position = 0; // order position
    std::uint8_t pattern = 0;  // the pattern it names
    std::uint8_t row = 0;      // row of that pattern
    std::uint8_t tick = 0;     // tick of that row, 0 first
};

// A row as the replay plays it, on its tick 0.
struct PlayedRow {
    PlayPlace place;                      // position, pattern and row; tick 0
    const Row& cells;                     // the cells of the converter channels
    std::span<const LeftOutCell> leftOut; // what matters of the tracker channels left out
};

// Told what the replay does, as it does it: every order position and row it
// plays and every frame it stores, as far as the FrameStore keeps them. Every
// call has an empty default, so an observer overrides only what it wants to hear.
class ReplayObserver {
public:
    virtual ~ReplayObserver() = default;
    // The pattern of order position `place.position` begins; `stored` is false
    // when the file does not hold it, or holds it with no rows, so that it
    // plays as kEmptyPatternRows empty rows.
    virtual void PositionPlayed(const PlayPlace& place, bool stored) { (void)place, (void)stored; }
    // A row is about to play its tick 0.
    virtual void RowPlayed(const PlayedRow& row) { (void)row; }
    // A frame was composed at `place`, and goes into the FrameStore as frame
    // number `frame`.
    virtual void FrameStored(std::int32_t frame, const PlayPlace& place,
                             const RegisterFrame& registers) {
        (void)frame, (void)place, (void)registers;
    }
};

// The frame rate of a BPM: one frame per tick, and a tick lasts 2.5 / BPM
// seconds: BPM x 2 / 5 frames per second, in unsigned 16-bit arithmetic and
// rounded down (125 BPM gives 50).
std::uint16_t FrameRateOf(std::uint16_t bpm);

// Plays the order table once from position 0: one frame per tick into
// `frames` (as many as it holds; the rest are counted), with the loop frame
// where the restart position begins, at the frame rate of the song's BPM
// (BPM x 2 / 5). `observer`, when given, hears about it.
ReplayResult ReplaySong(const Module& module, const ReplaySettings& settings,
                        const storage::PatternStore& patterns, storage::FrameStore& frames,
                        ReplayObserver* observer = nullptr);

} // namespace kovax::engine
