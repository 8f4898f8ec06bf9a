// The channel effects. Periods are the chip's tone periods, so a larger period
// is a lower note, and every slide works on chip periods directly.
#include "engine/effects.h"

#include "engine/tables.h"
#include "model/effect_numbers.h"

#include <algorithm>

namespace kovax::engine {

namespace {

using namespace effect;

// Volume-column bytes from here on (vibrato, panning, panning slide, tone
// portamento) have no effect here.
constexpr std::uint8_t kFirstIgnoredVolumeCommand = 0xA0;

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

bool IsTonePorta(std::uint8_t effect) {
    return effect == kTonePorta || effect == kTonePortaVolumeSlide;
}

bool IsVolumeSlide(std::uint8_t effect) {
    return effect == kVolumeSlide || effect == kTonePortaVolumeSlide || effect == kVolumeSlide6;
}

// ------------------------------------------------------------------ tick 0

// An instrument sets the volume of its own first sample; one without a
// sample, or beyond the instruments read, leaves the volume alone.
void SetInstrumentVolume(ChannelState& ch, std::uint8_t instrument, const EffectRules& rules) {
    if (instrument != 0 && instrument <= kMaxInstruments &&
        rules.instruments[instrument].hasSample) {
        ch.volume = rules.instruments[instrument].volume;
    }
}

void VolumeColumnFirstTick(ChannelState& ch, std::uint8_t v) {
    if (v >= 0x10 && v <= 0x50) {
        ch.volume = static_cast<std::int16_t>(v - 0x10);
    } else if (v >= 0x80 && v <= 0x8F) {
        AddVolume(ch, -(v - 0x80));
    } else if (v >= 0x90 && v <= 0x9F) {
        AddVolume(ch, v - 0x90);
    }
}

void RememberParameter(ChannelState& ch, const RowCell& cell) {
    const std::uint8_t p = cell.param;
    if (p == 0) {
        return;
    }
    auto& memory = ch.effectMemory;
    switch (cell.effect) {
    case kPortaDown:
        memory[kPortaDown] = p;
        break;
    case kPortaUp:
        memory[kPortaUp] = p;
        break;
    case kVolumeSlide6:
    case kVolumeSlide:
        memory[kVolumeSlide] = p;
        break;
    case kTonePorta:
    case kTonePortaVolumeSlide:
        memory[kTonePorta] = p;
        break;
    case kVibrato: {
        // A zero nibble keeps the speed or depth stored before.
        std::uint8_t stored = memory[kVibrato];
        if ((p & 0x0F) != 0) {
            stored = static_cast<std::uint8_t>((stored & 0xF0) | (p & 0x0F));
        }
        if ((p & 0xF0) != 0) {
            stored = static_cast<std::uint8_t>((stored & 0x0F) | (p & 0xF0));
        }
        memory[kVibrato] = stored;
        break;
    }
    default:
        break;
    }
}

// E1x, E2x, EAx and EBx act on tick 0, before the note of the same cell.
void ExtendedFirstTick(ChannelState& ch, std::uint8_t p, const EffectRules& rules) {
    const std::uint8_t x = p >> 4;
    const std::uint8_t y = p & 0x0F;
    auto& memory = ch.effectMemory;
    if (y != 0) {
        memory[kExtendedMemory + x] = y;
    }
    switch (x) {
    case kFineVolumeUp:
        AddVolume(ch, memory[kExtendedMemory + kFineVolumeUp]);
        break;
    case kFineVolumeDown:
        AddVolume(ch, -memory[kExtendedMemory + kFineVolumeDown]);
        break;
    case kFinePortaDown:
        RaisePeriod(ch, 3 * memory[kExtendedMemory + kFinePortaDown], rules);
        break;
    case kFinePortaUp:
        LowerPeriod(ch, 3 * memory[kExtendedMemory + kFinePortaUp], rules);
        break;
    default:
        break;
    }
}

// A note sets the period, or under tone portamento only the target; key-off
// (97) has period 0. Volume, vibrato position and memories stay.
void StartNote(ChannelState& ch, const RowCell& cell, const EffectRules& rules) {
    if (IsTonePorta(cell.effect)) {
        ch.portaTarget = Period(rules, cell.note);
    }
    ch.note = cell.note;
    if (!IsTonePorta(cell.effect)) {
        ch.period = Period(rules, cell.note);
    }
}

// Y: an envelope shape for this tick's frame, the envelope mode of the
// channel's voice, or the timer-synth voice.
void ChipSwitch(ChannelState& ch, ChipCommandState& chip, std::uint8_t p, VoiceTurn& turn) {
    if (p <= kLastEnvelopeShape) {
        turn.envelopeShape = p;
    } else if (p == kEnvelopeModeOn) {
        ch.envelopeOn = true;
    } else if (p == kEnvelopeModeOff) {
        ch.envelopeOn = false;
    } else if ((p >> 4) == kTimerSynthVoiceNibble) {
        chip.timerSynthVoice = p & 0x0F;
    }
}

void ChipCommand(ChannelState& ch, ChipCommandState& chip, const RowCell& cell, VoiceTurn& turn) {
    switch (cell.effect) {
    case kChipSwitch:
        ChipSwitch(ch, chip, cell.param, turn);
        break;
    case kEnvelopeNote:
        chip.envelopeNote = cell.param;
        break;
    case kTimerSynthCount:
        chip.timerSynthCount = cell.param;
        break;
    case kTimerSynthPrescaler:
        chip.timerSynthPrescaler = cell.param;
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ later ticks

// Both nibbles of the slide memory act, down first; nothing limits the result here.
void VolumeSlide(ChannelState& ch) {
    const std::uint8_t memory = ch.effectMemory[kVolumeSlide];
    AddVolume(ch, -(memory & 0x0F));
    AddVolume(ch, memory >> 4);
}

void PortamentoDown(ChannelState& ch, const EffectRules& rules) {
    RaisePeriod(ch, ch.effectMemory[kPortaDown], rules);
}

void PortamentoUp(ChannelState& ch, const EffectRules& rules) {
    LowerPeriod(ch, ch.effectMemory[kPortaUp], rules);
}

// Towards the target and no further; a channel that never had a target slides to 0.
void TonePortamento(ChannelState& ch) {
    const std::int32_t speed = ch.effectMemory[kTonePorta];
    const std::int32_t target = ch.portaTarget;
    if (ch.period < target) {
        ch.period = static_cast<std::uint16_t>(std::min(ch.period + speed, target));
    }
    if (ch.period > target) {
        ch.period = static_cast<std::uint16_t>(std::max(ch.period - speed, target));
    }
}

// Advances the position by the speed and gives the period offset of the depth.
std::int16_t Vibrato(ChannelState& ch) {
    const std::uint8_t speed = ch.effectMemory[kVibrato] >> 4;
    const std::uint8_t depth = ch.effectMemory[kVibrato] & 0x0F;
    ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos + speed);
    // The low five bits of the two's complement: position -31 reads entry 1.
    const int amplitude = VibratoSine[static_cast<std::size_t>(ch.vibratoPos & 31)] * depth / 128;
    const auto offset = static_cast<std::int16_t>(ch.vibratoPos >= 0 ? amplitude : -amplitude);
    if (ch.vibratoPos > 31) {
        ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos - 63); // one cycle is 63 steps
    }
    return offset;
}

void VolumeColumnLaterTick(ChannelState& ch, std::uint8_t v) {
    if (v >= 0x60 && v <= 0x6F) {
        AddVolume(ch, -(v - 0x60));
    } else if (v >= 0x70 && v <= 0x7F) {
        AddVolume(ch, v - 0x70);
    }
}

} // namespace

VoiceTurn ProcessFirstTick(ChannelState& ch, ChipCommandState& chip, const RowCell& cell,
                           const EffectRules& rules) {
    VoiceTurn turn; // no vibrato offset on tick 0
    SetInstrumentVolume(ch, cell.instrument, rules);
    VolumeColumnFirstTick(ch, cell.volume);
    if (cell.effect == kSetVolume) {
        ch.volume = cell.param; // not limited to 64
    }
    RememberParameter(ch, cell);
    if (cell.effect == kExtended) {
        ExtendedFirstTick(ch, cell.param, rules);
    }
    if (cell.effect == kVibrato && rules.modVibrato) {
        ch.vibratoPos = 0;
    }
    if (cell.note != 0) {
        StartNote(ch, cell, rules);
    }
    ChipCommand(ch, chip, cell, turn);
    return turn;
}

VoiceTurn ProcessLaterTick(ChannelState& ch, const RowCell& cell, const EffectRules& rules) {
    VoiceTurn turn;
    const std::uint8_t effect = cell.effect;
    if (IsVolumeSlide(effect)) {
        VolumeSlide(ch);
    }
    if (effect == kPortaDown) {
        PortamentoDown(ch, rules);
    }
    if (effect == kPortaUp) {
        PortamentoUp(ch, rules);
    }
    if (IsTonePorta(effect)) {
        TonePortamento(ch);
    }
    if (effect == kVibrato) {
        turn.vibratoOffset = Vibrato(ch);
    }
    VolumeColumnLaterTick(ch, cell.volume);
    return turn;
}

void ApplyArpeggio(ChannelState& ch, const RowCell& cell, std::uint8_t tick,
                   const EffectRules& rules) {
    if (cell.effect != kArpeggio || cell.param == 0) {
        return;
    }
    const std::uint8_t step[3] = {0, static_cast<std::uint8_t>(cell.param >> 4),
                                  static_cast<std::uint8_t>(cell.param & 0x0F)};
    ch.period = Period(rules, ch.note + step[tick % 3]);
}

EffectFate FateOfEffect(const RowCell& cell) {
    switch (cell.effect) {
    case kArpeggio:
    case kPortaUp:
    case kPortaDown:
    case kTonePorta:
    case kVibrato:
    case kTonePortaVolumeSlide:
    case kVolumeSlide:
    case kSetVolume:
    case kPatternBreak:
    case kSetSpeed:
    case kTimerSynthPrescaler:
    case kTimerSynthCount:
    case kEnvelopeNote:
    case kChipSwitch:
        return EffectFate::Converted;
    case kVolumeSlide6:
        return EffectFate::Part; // the volume slide acts, the vibrato does not
    case kExtended: {
        const std::uint8_t x = cell.param >> 4;
        const bool fine =
            x == kFinePortaUp || x == kFinePortaDown || x == kFineVolumeUp || x == kFineVolumeDown;
        return fine ? EffectFate::Converted : EffectFate::Ignored;
    }
    default:
        return EffectFate::Ignored;
    }
}

bool IgnoresVolumeCommand(std::uint8_t volume) {
    return volume >= kFirstIgnoredVolumeCommand;
}

} // namespace kovax::engine
