// The conversion engine: replays the song tick by tick and turns every tick
// into one register frame in the FrameStore.
#pragma once

#include "model/model.h"
#include "storage/storage.h"

#include <cstdint>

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

// Told what the replay does, as it does it. Every call has an empty default,
// so an observer overrides only what it wants to hear.
class ReplayObserver {
public:
    virtual ~ReplayObserver() = default;
    // A frame was composed at `place`, and goes into the FrameStore as frame
    // number `frame`.
    virtual void FrameStored(std::int32_t frame, const PlayPlace& place,
                             const RegisterFrame& registers) {
        (void)frame, (void)place, (void)registers;
    }
};

// Plays the order table once from position 0: one frame per tick into
// `frames` (as many as it holds; the rest are counted), with the loop frame
// where the restart position begins. `observer`, when given, hears about it.
ReplayResult ReplaySong(const Module& module, const ReplaySettings& settings,
                        const storage::PatternStore& patterns, storage::FrameStore& frames,
                        ReplayObserver* observer = nullptr);

} // namespace kovax::engine
