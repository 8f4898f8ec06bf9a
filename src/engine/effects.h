// The channel effects of a voice channel, one step per tick: notes,
// instruments, the volume column, the tracker effects, and the chip-command
// effects P, S, W and Y. Each step takes the channel it works on and its cell,
// and gives what the composer needs of the tick.
#pragma once

#include "engine/state.h"

namespace kovax::engine {

// Tick 0 of a row: instrument, volume column, set volume, effect memories,
// fine slides, note, chip commands.
VoiceTurn ProcessFirstTick(ChannelState& channel, ChipCommandState& chip, const RowCell& cell,
                           const EffectRules& rules);

// Ticks 1 and on: volume slide, portamentos, tone portamento, vibrato, volume column.
VoiceTurn ProcessLaterTick(ChannelState& channel, const RowCell& cell, const EffectRules& rules);

// Every tick, after one of the two above: the arpeggio sets the period.
void ApplyArpeggio(ChannelState& channel, const RowCell& cell, std::uint8_t tick,
                   const EffectRules& rules);

// What the steps above make of the effect of a voice channel's cell. Speed and
// pattern break count as converted: the walker acts on them (a speed of 32 or
// more, a BPM, it cannot follow).
enum class EffectFate {
    Converted, // the effect acts as the tracker plays it, or as a chip command
    Part,      // one part acts, another does not (effect 6: the vibrato)
    Ignored,   // nothing of it acts
};
EffectFate FateOfEffect(const RowCell& cell);

// True when the volume-column byte is a command the steps above do not carry
// out (A0h to FFh: vibrato, panning, panning slide, tone portamento).
bool IgnoresVolumeCommand(std::uint8_t volume);

} // namespace kovax::engine
