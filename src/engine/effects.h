// The channel effects of a voice channel, one step per tick: notes,
// instruments, the volume column, the tracker effects, and the chip-command
// effects P, S, W and Y, each as its entry in the effect table says. Each step
// takes the channel it works on and its cell, and gives what the composer
// needs of the tick.
#pragma once

#include "engine/effect_table.h"
#include "engine/state.h"

namespace kovax::engine {

// The steps of one cell as the effect table gives them, looked up once per
// row: a row's cells stay the same on all its ticks.
struct CellSteps {
    EffectStep effectFirst = nullptr; // the effect on tick 0
    EffectStep volumeFirst = nullptr; // the volume column on tick 0
    EffectStep effectLater = nullptr; // the effect on ticks 1 and on
    EffectStep volumeLater = nullptr; // the volume column on ticks 1 and on
    bool tonePortamento = false;      // a note sets the portamento's target, not the period

    // Something happens on ticks 1 and on.
    bool ActsOnLaterTicks() const { return effectLater != nullptr || volumeLater != nullptr; }
};

// The steps of `cell`. A cell without an effect (effect 0, parameter 0: an
// arpeggio without offsets, which leaves the period alone) has no effect steps.
CellSteps StepsOf(const RowCell& cell);

// Tick 0 of a row: instrument, volume column, the effect's first step (set
// volume, effect memories, fine slides, chip commands, the arpeggio's base
// note), then the note.
VoiceTurn ProcessFirstTick(ChannelState& channel, ChipCommandState& chip, const RowCell& cell,
                           const CellSteps& steps, const EffectRules& rules);

// Ticks 1 and on: the effect's later step (volume slide, portamentos, tone
// portamento, vibrato, arpeggio), then the volume column.
VoiceTurn ProcessLaterTick(ChannelState& channel, ChipCommandState& chip, const RowCell& cell,
                           const CellSteps& steps, std::uint8_t tick, const EffectRules& rules);

} // namespace kovax::engine
