// The tick steps of a voice channel: the instrument, the volume column, the
// effect and the note, each as the effect table says.
#include "engine/effects.h"

#include "engine/tables.h"
#include "model/effect_numbers.h"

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

CellSteps StepsOf(const RowCell& cell) {
    if (cell == RowCell{}) {
        return CellSteps{}; // most cells of a song: nothing to do on any tick
    }
    const EffectEntry& effect = EffectOf(cell);
    const VolumeCommandEntry& volume = VolumeCommandOf(cell.volume);
    CellSteps steps{effect.firstTick, volume.firstTick, effect.laterTick, volume.laterTick,
                    effect.TonePortamento()};
    if (cell.effect == effect::kArpeggio && cell.param == 0) {
        steps.effectFirst = nullptr;
        steps.effectLater = nullptr;
    }
    return steps;
}

VoiceTurn ProcessFirstTick(ChannelState& ch, ChipCommandState& chip, const RowCell& cell,
                           const CellSteps& steps, const EffectRules& rules) {
    VoiceTurn turn; // no vibrato offset on tick 0
    SetInstrumentVolume(ch, cell.instrument, rules);
    if (steps.volumeFirst != nullptr || steps.effectFirst != nullptr) {
        StepContext context{rules, chip, turn, 0};
        Run(steps.volumeFirst, ch, cell, context);
        Run(steps.effectFirst, ch, cell, context);
    }
    if (cell.note != 0) {
        StartNote(ch, cell, steps.tonePortamento, rules);
    }
    return turn;
}

VoiceTurn ProcessLaterTick(ChannelState& ch, ChipCommandState& chip, const RowCell& cell,
                           const CellSteps& steps, std::uint8_t tick, const EffectRules& rules) {
    VoiceTurn turn;
    if (steps.ActsOnLaterTicks()) {
        StepContext context{rules, chip, turn, tick};
        Run(steps.effectLater, ch, cell, context);
        Run(steps.volumeLater, ch, cell, context);
    }
    return turn;
}

} // namespace kovax::engine
