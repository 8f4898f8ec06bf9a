// The one table of what every effect and volume-column command does here: its
// name as trackers give it, its step on tick 0 and on later ticks, and its
// fate in the YM file. The effect steps, the report and the tests read it;
// adding an effect means adding its entry.
#pragma once

#include "engine/state.h"

#include <cstdint>
#include <string_view>

namespace kovax::engine {

// What becomes of an effect of a voice channel in the YM file.
enum class EffectFate {
    Converted,    // it acts as the tracker plays it, or as a chip command
    Part,         // one part acts, another does not (effect 6: the vibrato)
    NotConverted, // nothing of it acts
};

// What a step reads and changes besides its channel and the cell.
struct StepContext {
    const EffectRules& rules; // pitch table, vibrato rule, instruments
    ChipCommandState& chip;   // the chip commands' values
    VoiceTurn& turn;          // what the turn hands to the composer
    std::uint8_t tick;        // tick of the row, 0 first
};

// One step of an effect on one channel; nullptr in an entry: nothing.
using EffectStep = void (*)(ChannelState& channel, const RowCell& cell, StepContext& context);

// What else an entry is, as flags.
inline constexpr std::uint8_t kDrumChannelTiming = 1; // acts in the digidrum channel too
inline constexpr std::uint8_t kTonePortamento = 2;    // a note under it sets only the target
inline constexpr std::uint8_t kTrackerPlays = 4;      // the tracker replay carries what it does

// One effect number, or one sub-effect of E.
struct EffectEntry {
    std::string_view name; // what trackers call it; "" where XM gives it no meaning
    EffectStep firstTick;  // on tick 0, after the volume column, before the cell's note
    EffectStep laterTick;  // on ticks 1 and on, before the volume column
    EffectFate fate;       // in a voice channel
    std::uint8_t flags;    // kDrumChannelTiming, kTonePortamento, kTrackerPlays

    // It acts in the digidrum channel too (speed, pattern break).
    bool DrumChannelTiming() const { return (flags & kDrumChannelTiming) != 0; }
    // A note under it sets the portamento's target, not the period.
    bool TonePortamento() const { return (flags & kTonePortamento) != 0; }
    // The tracker replay (-tracker) carries it: pitch, volume or time.
    bool TrackerPlays() const { return (flags & kTrackerPlays) != 0; }
};

// The entry of the cell's effect: its E sub-effect for E, an entry without
// name or steps past Z.
const EffectEntry& EffectOf(const RowCell& cell);

// One range of volume-column bytes.
struct VolumeCommandEntry {
    std::uint8_t first;    // first byte of the range
    std::uint8_t last;     // last byte of the range
    std::string_view name; // what trackers call it; "" for bytes that command nothing
    EffectStep firstTick;  // on tick 0, before the effect
    EffectStep laterTick;  // on ticks 1 and on, after the effect
    EffectFate fate;       // in a voice channel
    bool trackerPlays;     // the tracker replay (-tracker) carries it
};

// The entry of a volume-column byte.
const VolumeCommandEntry& VolumeCommandOf(std::uint8_t volume);

} // namespace kovax::engine
