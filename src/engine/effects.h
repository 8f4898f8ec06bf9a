// The channel effects of a voice channel, one step per tick: notes,
// instruments, the volume column, the tracker effects, and the chip-command
// effects P, S, W and Y, each as its entry in the effect table says. Each step
// takes the channel it works on and its cell, and gives what the composer
// needs of the tick.
#pragma once

#include "engine/state.h"

namespace kovax::engine {

// Tick 0 of a row: instrument, volume column, the effect's first step (set
// volume, effect memories, fine slides, chip commands, the arpeggio's base
// note), then the note.
VoiceTurn ProcessFirstTick(ChannelState& channel, ChipCommandState& chip, const RowCell& cell,
                           const EffectRules& rules);

// Ticks 1 and on: the effect's later step (volume slide, portamentos, tone
// portamento, vibrato, arpeggio), then the volume column.
VoiceTurn ProcessLaterTick(ChannelState& channel, ChipCommandState& chip, const RowCell& cell,
                           std::uint8_t tick, const EffectRules& rules);

} // namespace kovax::engine
