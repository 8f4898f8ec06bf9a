// The channel effects of the voice channels: notes, instruments, the volume
// column, the tracker effects, and the four chip-command effects P, S, W, Y.
// Periods are the chip's tone periods, so a larger period is a lower note.
#include "driver/run.h"
#include "engine/tables.h"

#include <algorithm>

namespace kovax::engine {

namespace {

// Effect numbers.
constexpr std::uint8_t kArpeggio = 0;
constexpr std::uint8_t kPortaUp = 1;
constexpr std::uint8_t kPortaDown = 2;
constexpr std::uint8_t kTonePorta = 3;
constexpr std::uint8_t kVibrato = 4;
constexpr std::uint8_t kTonePortaVolumeSlide = 5;
constexpr std::uint8_t kVolumeSlide6 = 6;
constexpr std::uint8_t kVolumeSlide = 10;         // A
constexpr std::uint8_t kSetVolume = 12;           // C
constexpr std::uint8_t kExtended = 14;            // E
constexpr std::uint8_t kTimerSynthPrescaler = 25; // P
constexpr std::uint8_t kTimerSynthCount = 28;     // S
constexpr std::uint8_t kEnvelopeNote = 32;        // W
constexpr std::uint8_t kChipSwitch = 34;          // Y

// Effect memories besides the effect numbers themselves.
constexpr std::size_t kExtendedMemory = 0xE0; // E sub-effect x remembers at 0xE0 + x

constexpr std::uint8_t kFinePortaUp = 0x1;
constexpr std::uint8_t kFinePortaDown = 0x2;
constexpr std::uint8_t kFineVolumeUp = 0xA;
constexpr std::uint8_t kFineVolumeDown = 0xB;

constexpr std::uint8_t kEnvelopeModeOn = 0xB1;
constexpr std::uint8_t kEnvelopeModeOff = 0xB0;
constexpr std::uint8_t kTimerSynthVoiceNibble = 0xC;

std::uint16_t Period(const Run& run, std::uint32_t index) {
    return NotePeriod(run.settings.useAltPitchTable,
                      static_cast<std::uint8_t>(index)); // modulo 256
}

std::uint16_t UpperLimit(const Run& run) {
    return Period(run, 0);
}
std::uint16_t LowerLimit(const Run& run) {
    return Period(run, 127);
}

// Volume arithmetic wraps at 16 bits, as the channel's volume field does.
void AddVolume(ChannelState& ch, int delta) {
    ch.volume = static_cast<std::int16_t>(ch.volume + delta);
}

// Period slides compute in a wider signed type and stop at the limit.
void RaisePeriod(const Run& run, ChannelState& ch, int amount) { // a lower note
    std::int32_t next = std::int32_t{ch.period} + amount;
    ch.period = static_cast<std::uint16_t>(std::min<std::int32_t>(next, UpperLimit(run)));
}

void LowerPeriod(const Run& run, ChannelState& ch, int amount) { // a higher note
    std::int32_t next = std::int32_t{ch.period} - amount;
    ch.period = static_cast<std::uint16_t>(std::max<std::int32_t>(next, LowerLimit(run)));
}

bool IsTonePorta(std::uint8_t effect) {
    return effect == kTonePorta || effect == kTonePortaVolumeSlide;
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

void VolumeColumnLaterTick(ChannelState& ch, std::uint8_t v) {
    if (v >= 0x60 && v <= 0x6F) {
        AddVolume(ch, -(v - 0x60));
    } else if (v >= 0x70 && v <= 0x7F) {
        AddVolume(ch, v - 0x70);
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
void ExtendedFirstTick(const Run& run, ChannelState& ch, std::uint8_t p) {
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
        RaisePeriod(run, ch, 3 * memory[kExtendedMemory + kFinePortaDown]);
        break;
    case kFinePortaUp:
        LowerPeriod(run, ch, 3 * memory[kExtendedMemory + kFinePortaUp]);
        break;
    default:
        break;
    }
}

void ChipSwitch(Run& run, ChannelState& ch, std::uint8_t p) {
    if (p < 16) {
        run.engine.composer.frame[13] = p; // the envelope shape, for this tick's frame
    } else if (p == kEnvelopeModeOn) {
        ch.envelopeOn = true;
    } else if (p == kEnvelopeModeOff) {
        ch.envelopeOn = false;
    } else if ((p >> 4) == kTimerSynthVoiceNibble) {
        run.engine.chip.timerSynthVoice = p & 0x0F;
    }
}

} // namespace

void ProcessFirstTick(Run& run, std::uint8_t channel, const RowCell& cell) {
    ChannelState& ch = run.engine.channels[channel];
    const xm::ModuleData& module = run.module;
    run.engine.vibratoOffset = 0;

    // An instrument sets the volume of its own first sample; one without a
    // sample, or beyond the instruments read, leaves the volume alone.
    const std::uint8_t n = cell.instrument;
    if (n != 0 && n <= xm::kMaxInstruments && n <= module.song.instrumentCount &&
        module.instrumentHasSample[n]) {
        ch.volume = module.instrumentVolume[n];
    }
    VolumeColumnFirstTick(ch, cell.volume);
    if (cell.effect == kSetVolume) {
        ch.volume = cell.param; // not limited to 64
    }
    RememberParameter(ch, cell);
    if (cell.effect == kExtended) {
        ExtendedFirstTick(run, ch, cell.param);
    }
    if (cell.effect == kVibrato && run.settings.modVibrato) {
        ch.vibratoPos = 0;
    }
    if (cell.note != 0) {
        if (IsTonePorta(cell.effect)) {
            ch.portaTarget = Period(run, cell.note);
        }
        ch.note = cell.note;
        if (!IsTonePorta(cell.effect)) {
            ch.period = Period(run, cell.note); // key-off (97) gives period 0
        }
    }
    ChipCommandState& chip = run.engine.chip;
    switch (cell.effect) {
    case kChipSwitch:
        ChipSwitch(run, ch, cell.param);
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

void ProcessLaterTick(Run& run, std::uint8_t channel, const RowCell& cell) {
    ChannelState& ch = run.engine.channels[channel];
    const auto& memory = ch.effectMemory;
    const std::uint8_t effect = cell.effect;

    if (effect == kVolumeSlide || effect == kTonePortaVolumeSlide || effect == kVolumeSlide6) {
        // Both nibbles act, down first; nothing limits the result here.
        AddVolume(ch, -(memory[kVolumeSlide] & 0x0F));
        AddVolume(ch, memory[kVolumeSlide] >> 4);
    }
    if (effect == kPortaDown) {
        RaisePeriod(run, ch, memory[kPortaDown]);
    }
    if (effect == kPortaUp) {
        LowerPeriod(run, ch, memory[kPortaUp]);
    }
    if (IsTonePorta(effect)) {
        const std::int32_t speed = memory[kTonePorta];
        const std::int32_t target = ch.portaTarget;
        if (ch.period < target) {
            ch.period = static_cast<std::uint16_t>(std::min(ch.period + speed, target));
        }
        if (ch.period > target) {
            ch.period = static_cast<std::uint16_t>(std::max(ch.period - speed, target));
        }
    }
    run.engine.vibratoOffset = 0;
    if (effect == kVibrato) {
        const std::uint8_t speed = memory[kVibrato] >> 4;
        const std::uint8_t depth = memory[kVibrato] & 0x0F;
        ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos + speed);
        // The low five bits of the two's complement: position -31 reads entry 1.
        const int amplitude =
            VibratoSine[static_cast<std::size_t>(ch.vibratoPos & 31)] * depth / 128;
        run.engine.vibratoOffset =
            static_cast<std::int16_t>(ch.vibratoPos >= 0 ? amplitude : -amplitude);
        if (ch.vibratoPos > 31) {
            ch.vibratoPos = static_cast<std::int16_t>(ch.vibratoPos - 63); // one cycle is 63 steps
        }
    }
    VolumeColumnLaterTick(ch, cell.volume);
}

void ApplyArpeggio(Run& run, std::uint8_t channel, const RowCell& cell, std::uint8_t tick) {
    if (cell.effect != kArpeggio || cell.param == 0) {
        return;
    }
    ChannelState& ch = run.engine.channels[channel];
    const std::uint8_t step[3] = {0, static_cast<std::uint8_t>(cell.param >> 4),
                                  static_cast<std::uint8_t>(cell.param & 0x0F)};
    ch.period = Period(run, ch.note + step[tick % 3]);
}

} // namespace kovax::engine
