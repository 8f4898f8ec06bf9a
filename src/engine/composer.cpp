// The frame composer: the three voices' periods and volumes, then the
// frame-wide registers, the envelope and the YM5 digidrum and timer-synth
// fields, which ride in R14, R15 and bits of R1, R3, R6 and R8 the chip ignores.
#include "driver/run.h"
#include "engine/drum_timer.h"
#include "engine/tables.h"

namespace kovax::engine {

namespace {

constexpr std::uint8_t kMixerToneOnly = 0x38;   // R7: tone on for A, B, C; noise off
constexpr std::uint8_t kNoEnvelopeShape = 0xFF; // R13 when no shape was set this tick
constexpr std::uint8_t kEnvelopeModeBit = 16;   // bit 4 of a volume register
constexpr std::uint8_t kMaxChipVolume = 15;
constexpr std::uint8_t kLastDefinedDrumNote = 153; // DrumNoteRate has no value beyond

std::uint8_t ChipVolume(const Run& run, std::int16_t volume) {
    const int quotient = volume / 4;
    if (run.settings.logVolume) {
        return quotient < static_cast<int>(LogVolumeTable.size()) ? LogVolumeTable[quotient]
                                                                  : kMaxChipVolume;
    }
    return static_cast<std::uint8_t>(quotient > kMaxChipVolume ? kMaxChipVolume : quotient);
}

// The slot whose digidrum the drum cell starts, or 0 when it starts none.
std::uint8_t DrumToStart(const Run& run, const RowCell& drumCell) {
    if (!run.settings.useDigidrums || drumCell.note == 0 || drumCell.note > kLastDefinedDrumNote) {
        return 0;
    }
    const std::uint8_t instrument = drumCell.instrument;
    if (instrument == 0 || instrument > xm::kMaxInstruments) {
        return 0;
    }
    return run.module.instrumentSlotMap[instrument];
}

} // namespace

void BeginVoiceTurn(Run& run) {
    run.engine.composer.frame[13] = kNoEnvelopeShape;
}

void ComposeVoice(Run& run, std::uint8_t channel) {
    ComposerState& c = run.engine.composer;
    ChannelState& ch = run.engine.channels[channel];
    const std::size_t v = c.voiceIndex;

    const auto sum =
        static_cast<std::uint16_t>(ch.period + run.engine.vibratoOffset); // modulo 65536
    c.frame[2 * v] = static_cast<std::uint8_t>(sum & 0xFF);
    c.frame[2 * v + 1] = static_cast<std::uint8_t>(sum >> 8);

    if (ch.volume < 0) {
        ch.volume = 0; // a slide down stops at 0 from here on
    }
    std::uint8_t r = ChipVolume(run, ch.volume);
    if (ch.envelopeOn) {
        r = static_cast<std::uint8_t>(r + kEnvelopeModeBit);
    }
    c.frame[8 + v] = r;
    ++c.voiceIndex;
}

void ComposeFrame(Run& run, bool firstTick, const RowCell& drumCell) {
    ComposerState& c = run.engine.composer;
    RegisterFrame& f = c.frame;
    const ChipCommandState& chip = run.engine.chip;

    if (firstTick) {
        if (const std::uint8_t slot = DrumToStart(run, drumCell); slot != 0) {
            const std::uint8_t d = run.settings.ymDrumChannel;
            f[3] = static_cast<std::uint8_t>(f[3] + (d + 1) * 16); // digidrum voice, bits 4-5
            f[8 + d] = static_cast<std::uint8_t>((slot - 1) & 31); // digidrum number
            const std::int32_t wanted = DrumNoteRate(drumCell.note) / 4;
            FindDrumTimer(wanted, c.drumPrescalerIndex, c.drumTimerCount);
        }
    }
    f[8] = static_cast<std::uint8_t>(f[8] + (c.drumPrescalerIndex & 0xFF) * 32);
    f[15] = static_cast<std::uint8_t>(c.drumTimerCount & 0xFF);
    f[7] = kMixerToneOnly;
    f[11] = EnvelopePeriodTable[chip.envelopeNote < EnvelopePeriodTable.size()
                                    ? chip.envelopeNote
                                    : EnvelopePeriodTable.size() - 1];
    f[12] = 0;
    f[1] = static_cast<std::uint8_t>((f[1] & 0x0F) + (chip.timerSynthVoice & 3) * 16);
    f[6] = static_cast<std::uint8_t>((f[6] & 0x1F) + (chip.timerSynthPrescaler & 7) * 32);
    f[14] = chip.timerSynthCount;
    f[5] = static_cast<std::uint8_t>((f[5] & 0x0F) + 0xF0);
}

} // namespace kovax::engine
