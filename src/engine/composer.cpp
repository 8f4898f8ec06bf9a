#include "engine/composer.h"

#include "engine/drum_timer.h"
#include "engine/tables.h"

namespace kovax::engine {

namespace {

constexpr std::uint8_t kMixerToneOnly = 0x38; // R7: tone on for A, B, C; noise off
constexpr std::uint8_t kEnvelopeModeBit = 16; // bit 4 of a volume register
constexpr std::uint8_t kMaxChipVolume = 15;
constexpr std::uint8_t kLastDefinedDrumNote = 153; // DrumNoteRate has no value beyond

std::uint8_t ChipVolume(std::int16_t volume, bool logVolume) {
    const int quotient = volume / 4;
    if (logVolume) {
        return quotient < static_cast<int>(LogVolumeTable.size()) ? LogVolumeTable[quotient]
                                                                  : kMaxChipVolume;
    }
    return static_cast<std::uint8_t>(quotient > kMaxChipVolume ? kMaxChipVolume : quotient);
}

// The digidrum voice in R3 bits 4-5, the digidrum number in place of the
// voice's volume, and the timer setting for the note's replay rate.
void StartDigidrum(ComposerState& c, std::uint8_t slot, std::uint8_t note, std::uint8_t voice) {
    RegisterFrame& f = c.frame;
    f[3] = static_cast<std::uint8_t>(f[3] + (voice + 1) * 16);
    f[8 + voice] = static_cast<std::uint8_t>((slot - 1) & 31);
    const std::int32_t wanted = DrumNoteRate(note) / 4;
    c.drumTimers.Find(wanted, c.drumPrescalerIndex, c.drumTimerCount);
}

} // namespace

std::uint8_t DrumSlotOf(const RowCell& drumCell, const DrumRules& rules) {
    if (!rules.useDigidrums || drumCell.note == 0 || drumCell.note > kLastDefinedDrumNote) {
        return 0;
    }
    const std::uint8_t instrument = drumCell.instrument;
    if (instrument == 0 || instrument > kMaxInstruments) {
        return 0;
    }
    return rules.drums.instrumentSlotMap[instrument];
}

void ComposeVoice(RegisterFrame& frame, std::size_t voice, ChannelState& ch, const VoiceTurn& turn,
                  bool logVolume) {
    const auto sum = static_cast<std::uint16_t>(ch.period + turn.vibratoOffset); // modulo 65536
    frame[2 * voice] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[2 * voice + 1] = static_cast<std::uint8_t>(sum >> 8);

    if (ch.volume < 0) {
        ch.volume = 0; // a slide down stops at 0 from here on
    }
    std::uint8_t r = ChipVolume(ch.volume, logVolume);
    if (ch.envelopeOn) {
        r = static_cast<std::uint8_t>(r + kEnvelopeModeBit);
    }
    frame[8 + voice] = r;
    // Each voice turn starts R13 afresh, so only the last voice's shape stays.
    frame[13] = turn.envelopeShape;
}

void ComposeFrame(ComposerState& c, bool firstTick, const RowCell& drumCell,
                  const ChipCommandState& chip, const DrumRules& rules) {
    RegisterFrame& f = c.frame;
    if (firstTick) {
        if (const std::uint8_t slot = DrumSlotOf(drumCell, rules); slot != 0) {
            StartDigidrum(c, slot, drumCell.note, rules.ymDrumChannel);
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
