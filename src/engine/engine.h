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

// What of a song the replay could not turn into chip registers.
enum class LossKind {
    Effect,            // a voice channel's effect that is not converted
    EffectPart,        // a voice channel's effect of which a part is not converted
    TempoChange,       // F with a parameter of 32 or more: a BPM, which a YM file cannot change
    VolumeCommand,     // a voice channel's volume-column command that is not converted
    DrumChannelEffect, // an effect in the digidrum channel other than speed and pattern break
    DrumChannelVolume, // a volume-column byte in the digidrum channel
    DrumWithoutSlot,   // a digidrum-channel note whose instrument has no digidrum slot
    DrumsOff,          // a digidrum-channel note while digidrums are off
    SilentNote,        // a note the pitch table has no tone period for
    MissingPattern,    // an order entry naming a pattern the file lacks
    EmptyPattern,      // an order entry naming a pattern stored with no rows
    LeftOutNote,       // a note of a tracker channel the CHANNELS switch left out
};

// One loss, where the replay met it: the cell of tracker channel `channel` on
// tick 0 of the row at `place`, or, for a pattern, the position alone.
struct Loss {
    LossKind kind = LossKind::Effect;
    PlayPlace place;           // where it was played
    std::uint16_t channel = 0; // the tracker channel of the cell
    RowCell cell;              // the cell itself
};

// How an instrument was used.
enum class InstrumentUse {
    Voice,    // named by a cell of a voice channel
    Digidrum, // started as a digidrum
};

// Told what the replay does, as it does it: every frame it stores, and what it
// meets on the played path that the YM file will not carry. Every call has an
// empty default, so an observer overrides only what it wants to hear.
class ReplayObserver {
public:
    virtual ~ReplayObserver() = default;
    // A frame was composed at `place`, and goes into the FrameStore as frame
    // number `frame`.
    virtual void FrameStored(std::int32_t frame, const PlayPlace& place,
                             const RegisterFrame& registers) {
        (void)frame, (void)place, (void)registers;
    }
    // Something of a cell or an order entry was left out.
    virtual void Lost(const Loss& loss) { (void)loss; }
    // Instrument `instrument` (1..32) was used by the cell of tracker channel
    // `channel` at `place`.
    virtual void InstrumentUsed(std::uint8_t instrument, InstrumentUse use, const PlayPlace& place,
                                std::uint16_t channel) {
        (void)instrument, (void)use, (void)place, (void)channel;
    }
};

// Plays the order table once from position 0: one frame per tick into
// `frames` (as many as it holds; the rest are counted), with the loop frame
// where the restart position begins. `observer`, when given, hears about it.
ReplayResult ReplaySong(const Module& module, const ReplaySettings& settings,
                        const storage::PatternStore& patterns, storage::FrameStore& frames,
                        ReplayObserver* observer = nullptr);

} // namespace kovax::engine
