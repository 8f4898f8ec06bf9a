// The effect steps. Periods are the chip's tone periods, so a larger period
// is a lower note, and every slide works on chip periods directly.
#include "engine/effect_steps.h"

#include "engine/tables.h"
#include "model/effect_numbers.h"

#include <algorithm>

namespace kovax::engine::steps {

namespace {

using namespace effect;

// E sub-effect x remembers its parameter at 0xE0 + x.
constexpr std::size_t kExtendedMemory = 0xE0;

constexpr std::uint8_t kFinePortaUp = 0x1;
constexpr std::uint8_t kFinePortaDown = 0x2;
constexpr std::uint8_t kFineVolumeUp = 0xA;
constexpr std::uint8_t kFineVolumeDown = 0xB;

constexpr std::uint8_t kEnvelopeModeOn = 0xB1;
constexpr std::uint8_t kEnvelopeModeOff = 0xB0;
constexpr std::uint8_t kTimerSynthVoiceNibble = 0xC;
constexpr std::uint8_t kLastEnvelopeShape = 15;

std::uint16_t Period(const EffectRules& rules, std::uint32_t index) {
    return NotePeriod(rules.useAltPitchTable, static_cast<std::uint8_t>(index)); // modulo 256
}

std::uint16_t UpperLimit(const EffectRules& rules) {
    return Period(rules, 0);
}
std::uint16_t LowerLimit(const EffectRules& rules) {
    return Period(rules, 127);
}

// Volume arithmetic wraps at 16 bits, as the channel's volume field does.
void AddVolume(ChannelState& ch, int delta) {
    ch.volume = static_cast<std::int16_t>(ch.volume + delta);
}

// Period slides compute in a wider signed type and stop at the limit.
void RaisePeriod(ChannelState& ch, int amount, const EffectRules& rules) { // a lower note
    const std::int32_t next = std::int32_t{ch.period} + amount;
    ch.period = static_cast<std::uint16_t>(std::min<std::int32_t>(next, UpperLimit(rules)));
}

void LowerPeriod(ChannelState& ch, int amount, const EffectRules& rules) { // a higher note
    const std::int32_t next = std::int32_t{ch.period} - amount;
    ch.period = static_cast<std::uint16_t>(std::max<std::int32_t>(next, LowerLimit(rules)));
}

// A parameter of 0 keeps the one stored before.
void Remember(ChannelState& ch, std::size_t slot, std::uint8_t param) {
    if (param != 0) {
        ch.effectMemory[slot] = param;
    }
}

} // namespace

// ------------------------------------------------------------------ effect steps

// 0 on every tick: the base note, then the two offsets in turn.
void Arpeggio(ChannelState& ch, const RowCell& cell, StepContext& c) {
    if (cell.param == 0) {
        return;
    }
    const std::uint8_t step[3] = {0, static_cast<std::uint8_t>(cell.param >> 4),
                                  static_cast<std::uint8_t>(cell.param & 0x0F)};
    ch.period = Period(c.rules, ch.note + step[c.tick % 3]);
}

void RememberPortaUp(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kPortaUp, cell.param);
}

void PortamentoUp(ChannelState& ch, const RowCell&, StepContext& c) {
    LowerPeriod(ch, ch.effectMemory[kPortaUp], c.rules);
}

void RememberPortaDown(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kPortaDown, cell.param);
}

void PortamentoDown(ChannelState& ch, const RowCell&, StepContext& c) {
    RaisePeriod(ch, ch.effectMemory[kPortaDown], c.rules);
}

// 3 and 5 share the speed's memory.
void RememberTonePorta(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kTonePorta, cell.param);
}

// Towards the target and no further; a channel that never had a target slides to 0.
void TonePortamento(ChannelState& ch, const RowCell&, StepContext&) {
    const std::int32_t speed = ch.effectMemory[kTonePorta];
    const std::int32_t target = ch.portaTarget;
    if (ch.period < target) {
        ch.period = static_cast<std::uint16_t>(std::min(ch.period + speed, target));
    }
    if (ch.period > target) {
        ch.period = static_cast<std::uint16_t>(std::max(ch.period - speed, target));
    }
}

// A zero nibble keeps the speed or depth stored before; under OLDMODVIB the
// position starts again on each vibrato row.
void StartVibrato(ChannelState& ch, const RowCell& cell, StepContext& c) {
    const std::uint8_t p = cell.param;
    std::uint8_t stored = ch.effectMemory[kVibrato];
    if ((p & 0x0F) != 0) {
        stored = static_cast<std::uint8_t>((stored & 0xF0) | (p & 0x0F));
    }
    if ((p & 0xF0) != 0) {
        stored = static_cast<std::uint8_t>((stored & 0x0F) | (p & 0xF0));
    }
    ch.effectMemory[kVibrato] = stored;
    if (c.rules.modVibrato) {
        ch.vibratoPos = 0;
    }
}

// Advances the position by the speed and gives the period offset of the depth.
void Vibrato(ChannelState& ch, const RowCell&, StepContext& c) {
    const std::uint8_t speed = ch.effectMemory[kVibrato] >> 4;
    const std::uint8_t depth = ch.effectMemory[kVibrato] & 0x0F;
    ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos + speed);
    // The low five bits of the two's complement: position -31 reads entry 1.
    const int amplitude = VibratoSine[static_cast<std::size_t>(ch.vibratoPos & 31)] * depth / 128;
    c.turn.vibratoOffset = static_cast<std::int16_t>(ch.vibratoPos >= 0 ? amplitude : -amplitude);
    if (ch.vibratoPos > 31) {
        ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos - 63); // one cycle is 63 steps
    }
}

// 6 and A share the slide's memory; 5 slides with it but does not set it.
void RememberVolumeSlide(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kVolumeSlide, cell.param);
}

// Both nibbles of the slide memory act, down first; nothing limits the result here.
void VolumeSlide(ChannelState& ch, const RowCell&, StepContext&) {
    const std::uint8_t memory = ch.effectMemory[kVolumeSlide];
    AddVolume(ch, -(memory & 0x0F));
    AddVolume(ch, memory >> 4);
}

void TonePortaVolumeSlide(ChannelState& ch, const RowCell& cell, StepContext& c) {
    VolumeSlide(ch, cell, c);
    TonePortamento(ch, cell, c);
}

void SetVolume(ChannelState& ch, const RowCell& cell, StepContext&) {
    ch.volume = cell.param; // not limited to 64
}

// E1x, E2x, EAx and EBx act on tick 0, before the note of the same cell.
void FinePortaUp(ChannelState& ch, const RowCell& cell, StepContext& c) {
    Remember(ch, kExtendedMemory + kFinePortaUp, cell.param & 0x0F);
    LowerPeriod(ch, 3 * ch.effectMemory[kExtendedMemory + kFinePortaUp], c.rules);
}

void FinePortaDown(ChannelState& ch, const RowCell& cell, StepContext& c) {
    Remember(ch, kExtendedMemory + kFinePortaDown, cell.param & 0x0F);
    RaisePeriod(ch, 3 * ch.effectMemory[kExtendedMemory + kFinePortaDown], c.rules);
}

void FineVolumeUp(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kExtendedMemory + kFineVolumeUp, cell.param & 0x0F);
    AddVolume(ch, ch.effectMemory[kExtendedMemory + kFineVolumeUp]);
}

void FineVolumeDown(ChannelState& ch, const RowCell& cell, StepContext&) {
    Remember(ch, kExtendedMemory + kFineVolumeDown, cell.param & 0x0F);
    AddVolume(ch, -ch.effectMemory[kExtendedMemory + kFineVolumeDown]);
}

// The chip commands act on tick 0.

// P: low three bits go to R6 bits 5-7.
void TimerSynthPrescaler(ChannelState&, const RowCell& cell, StepContext& c) {
    c.chip.timerSynthPrescaler = cell.param;
}

// S: R14.
void TimerSynthCount(ChannelState&, const RowCell& cell, StepContext& c) {
    c.chip.timerSynthCount = cell.param;
}

// W: the hardware envelope's period by note.
void EnvelopeNote(ChannelState&, const RowCell& cell, StepContext& c) {
    c.chip.envelopeNote = cell.param;
}

// Y: an envelope shape for this tick's frame, the envelope mode of the
// channel's voice, or the timer-synth voice.
void ChipSwitch(ChannelState& ch, const RowCell& cell, StepContext& c) {
    const std::uint8_t p = cell.param;
    if (p <= kLastEnvelopeShape) {
        c.turn.envelopeShape = p;
    } else if (p == kEnvelopeModeOn) {
        ch.envelopeOn = true;
    } else if (p == kEnvelopeModeOff) {
        ch.envelopeOn = false;
    } else if ((p >> 4) == kTimerSynthVoiceNibble) {
        c.chip.timerSynthVoice = p & 0x0F;
    }
}

// ------------------------------------------------------------------ volume column

void ColumnSetVolume(ChannelState& ch, const RowCell& cell, StepContext&) {
    ch.volume = static_cast<std::int16_t>(cell.volume - 0x10);
}

void ColumnSlideDown(ChannelState& ch, const RowCell& cell, StepContext&) {
    AddVolume(ch, -(cell.volume & 0x0F));
}

void ColumnSlideUp(ChannelState& ch, const RowCell& cell, StepContext&) {
    AddVolume(ch, cell.volume & 0x0F);
}

} // namespace kovax::engine::steps
