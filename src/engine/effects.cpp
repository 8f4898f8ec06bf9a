// The tick steps of a voice channel: the instrument, the volume column, the
// effect and the note, each as the effect table says.
#include "engine/effects.h"

#include "engine/effect_table.h"
#include "engine/tables.h"

namespace kovax::engine {

namespace {

// An instrument sets the volume of its own first sample; one without a
// sample, or beyond the instruments read, leaves the volume alone.
void SetInstrumentVolume(ChannelState& ch, std::uint8_t instrument, const EffectRules& rules) {
    if (instrument != 0 && instrument <= kMaxInstruments &&
        rules.instruments[instrument].hasSample) {
        ch.volume = rules.instruments[instrument].volume;
    }
}

// A note sets the period, or under tone portamento only the target; key-off
// has period 0. Volume, vibrato position and memories stay.
void StartNote(ChannelState& ch, const RowCell& cell, bool tonePortamento,
               const EffectRules& rules) {
    if (tonePortamento) {
        ch.portaTarget = NotePeriod(rules.useAltPitchTable, cell.note);
    } else {
        ch.period = NotePeriod(rules.useAltPitchTable, cell.note);
    }
    ch.note = cell.note;
}

void Run(EffectStep step, ChannelState& ch, const RowCell& cell, StepContext& context) {
    if (step != nullptr) {
        step(ch, cell, context);
    }
}

} // namespace

VoiceTurn ProcessFirstTick(ChannelState& ch, ChipCommandState& chip, const RowCell& cell,
                           const EffectRules& rules) {
    VoiceTurn turn; // no vibrato offset on tick 0
    StepContext context{rules, chip, turn, 0};
    const EffectEntry& effect = EffectOf(cell);
    SetInstrumentVolume(ch, cell.instrument, rules);
    Run(VolumeCommandOf(cell.volume).firstTick, ch, cell, context);
    Run(effect.firstTick, ch, cell, context);
    if (cell.note != 0) {
        StartNote(ch, cell, effect.TonePortamento(), rules);
    }
    return turn;
}

VoiceTurn ProcessLaterTick(ChannelState& ch, ChipCommandState& chip, const RowCell& cell,
                           std::uint8_t tick, const EffectRules& rules) {
    VoiceTurn turn;
    StepContext context{rules, chip, turn, tick};
    Run(EffectOf(cell).laterTick, ch, cell, context);
    Run(VolumeCommandOf(cell.volume).laterTick, ch, cell, context);
    return turn;
}

} // namespace kovax::engine
