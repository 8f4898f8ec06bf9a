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

} // namespace kovax::engine
