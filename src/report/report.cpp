#include "report/report.h"

#include "engine/effect_table.h"
#include "model/effect_numbers.h"
#include "platform/text.h"
#include "report/effect_names.h"

#include <cstdio>

namespace kovax::report {

namespace {

constexpr std::uint32_t kInstrumentKinds = 100; // Key::kind of an instrument use: 100 + use

std::uint32_t KindNumber(LossKind kind) {
    return static_cast<std::uint32_t>(kind);
}

std::string Decimal(std::uint32_t value) {
    return std::to_string(value);
}

// "first at position 3 (pattern 7), row 12, channel 1", or for an order entry
// "first at position 3 (pattern 7)".
std::string FirstPlace(const Loss& loss, bool withRow) {
    std::string text = "first at position " + Decimal(loss.place.position) + " (pattern " +
                       Decimal(loss.place.pattern) + ")";
    if (withRow) {
        text += ", row " + Decimal(loss.place.row) + ", channel " + Decimal(loss.channel);
    }
    return text;
}

std::string Counted(const std::string& what, std::uint32_t count, const Loss& first,
                    bool withRow = true) {
    return "  " + what + ": " + Decimal(count) + " time(s), " + FirstPlace(first, withRow) + ".";
}

std::string Effect(const RowCell& cell) {
    return "effect " + EffectLetter(cell.effect, cell.param) + " (" + EffectName(cell) + ")";
}

// A volume-column command that nothing here carries out, with its high nibble.
std::string VolumeCommand(std::uint8_t volume) {
    return "volume column " + std::string(engine::VolumeCommandOf(volume).name) + " (" +
           VolumeCommandLetter(volume) + ") ignored";
}

std::string Times(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string WhatWasLost(const Loss& loss, const RunFacts& facts) {
    switch (loss.kind) {
    case LossKind::Effect:
        return Effect(loss.cell) + " not converted";
    case LossKind::EffectPart:
        return Effect(loss.cell) + ": its vibrato not converted, the volume slide plays";
    case LossKind::TempoChange:
        return "tempo change to BPM " + Decimal(loss.cell.param) +
               " ignored: the YM file plays at a fixed rate of " + Decimal(facts.frameRate) + " Hz";
    case LossKind::VolumeCommand:
        return VolumeCommand(loss.cell.volume);
    case LossKind::DrumChannelEffect:
        return Effect(loss.cell) + " in the digidrum channel ignored";
    case LossKind::DrumChannelVolume:
        return "volume column in the digidrum channel ignored: digidrums play at their own volume";
    case LossKind::DrumWithoutSlot:
        return "digidrum channel notes whose instrument has no digidrum slot played no drum";
    case LossKind::DrumsOff:
        return "digidrum channel notes played no drum: digidrums are off (use -ddchnxm" +
               Decimal(facts.xmDrumChannel) + ")";
    case LossKind::SilentNote:
        return "notes the pitch table has no tone period for: the voice falls silent";
    case LossKind::MissingPattern:
        return "order entries naming a pattern the file lacks (played as " +
               Decimal(kEmptyPatternRows) + " empty rows)";
    case LossKind::EmptyPattern:
        return "order entries naming a pattern stored with no rows (played as " +
               Decimal(kEmptyPatternRows) + " empty rows)";
    case LossKind::LeftOutNote:
        return "notes of the tracker channels left out (" + facts.leftOutChannels + ")";
    case LossKind::OctaveMoved:
        return loss.detail > 0
                   ? "tones below the chip's lowest, moved up " +
                         Decimal(static_cast<std::uint32_t>(loss.detail)) + " octave(s)"
                   : "tones above the chip's highest, moved down " +
                         Decimal(static_cast<std::uint32_t>(-loss.detail)) + " octave(s)";
    case LossKind::NoiseSample:
        return "instrument " + Decimal(static_cast<std::uint32_t>(loss.detail)) +
               " has no measurable pitch: played on the noise generator";
    case LossKind::Panning:
        return "panning ignored: the chip's voices have none";
    case LossKind::SampleOffset:
        return "sample offsets ignored by the digidrums and the pitch";
    case LossKind::ShortTick:
        return "ticks shorter than a frame not heard (a higher -rate shows them)";
    case LossKind::ChipCommand:
        return "chip command " + EffectLetter(loss.cell.effect, loss.cell.param) + " (" +
               EffectName(loss.cell) + ") not read by -tracker";
    case LossKind::DrumBeyondSlots:
        return "drum hits whose sample found no digidrum slot (" + Decimal(kMaxSlots) +
               " slots) played no drum";
    case LossKind::DrumCut:
        return "digidrum samples cut to " + Decimal(kMaxSampleBytes) +
               " bytes or to the sample memory";
    case LossKind::NoVoice:
        return "notes that found no voice, " + Times(loss.seconds) + " s unheard in all";
    case LossKind::DrumOverlap:
        return "drum hits on a tick that started a louder one played no drum";
    }
    return "";
}

// `instrument 3 "Bass"`: the name as the console shows it, without its padding.
std::string Instrument(std::uint8_t number, const InstrumentInfo& info) {
    std::string name = platform::ConsoleText(info.name);
    name.erase(name.find_last_not_of(' ') + 1);
    return "instrument " + Decimal(number) + " \"" + name + "\"";
}

// The lines of an instrument's uses: what of it the YM file cannot carry.
std::vector<std::string> InstrumentLines(std::uint32_t use, std::uint8_t number,
                                         const InstrumentInfo& info) {
    std::vector<std::string> lines;
    if (!info.hasSample) {
        return lines;
    }
    const std::string who = Instrument(number, info);
    if (use == static_cast<std::uint32_t>(InstrumentUse::Voice)) {
        if (info.volumeEnvelope) {
            lines.push_back(who + ": volume envelope ignored (the voice holds its volume)");
        }
        if (info.relativeNote != 0 || info.finetune != 0) {
            lines.push_back(who + ": relative note and finetune of its sample ignored (tone "
                                  "voices play the table's pitch)");
        }
    } else {
        if (info.sampleCount > 1) {
            lines.push_back(who + ": " + Decimal(info.sampleCount) +
                            " samples, only the first is a digidrum");
        }
        if (info.sixteenBit) {
            lines.push_back(who + ": 16-bit sample, only its high bytes are kept");
        }
    }
    return lines;
}

// Positions the walk plays: the song length as an 8-bit count, 0 meaning 256.
std::uint32_t PlayedPositions(const SongInfo& song) {
    return static_cast<std::uint8_t>(song.songLength - 1) + 1u;
}

std::string CutLine(const ReplayResult& replay) {
    return "  song cut at " + Decimal(static_cast<std::uint32_t>(replay.storedFrames)) +
           " frames: " +
           Decimal(static_cast<std::uint32_t>(replay.frameCount - replay.storedFrames)) +
           " frames lost.";
}

// What the song as a whole lost under the tracker replay.
std::vector<std::string> TrackerSongLines(const ReplayResult& replay, const RunFacts& facts) {
    std::vector<std::string> lines;
    if (replay.frameCount > replay.storedFrames) {
        lines.push_back(CutLine(replay));
    }
    if (facts.logVolume) {
        lines.push_back("  -logvol has no effect with -tracker: volumes follow the chip's own "
                        "steps of about 3 dB.");
    }
    if (facts.writeYm3b && facts.rateGiven && facts.frameRate != kYm3bFrameRate) {
        lines.push_back("  -rate ignored: a YM3b file always plays at " + Decimal(kYm3bFrameRate) +
                        " Hz.");
    }
    if (facts.writeYm3b && facts.useDigidrums) {
        lines.push_back("  digidrums: a YM3b file has no place for them, none started.");
    }
    return lines;
}

// What the song as a whole lost: no place in the song points at it.
std::vector<std::string> SongLines(const Module& module, const ReplayResult& replay,
                                   const RunFacts& facts, std::uint32_t digidrumStarts) {
    if (facts.trackerMode) {
        return TrackerSongLines(replay, facts);
    }
    std::vector<std::string> lines;
    const SongInfo& song = module.song;
    if (song.restartPosition >= PlayedPositions(song)) {
        lines.push_back("  restart position " + Decimal(song.restartPosition) +
                        " is at or beyond the song's " + Decimal(PlayedPositions(song)) +
                        " positions: the YM file loops to frame 0.");
    } else if (replay.restartReached &&
               replay.loopFrame >= static_cast<std::uint32_t>(replay.storedFrames)) {
        lines.push_back("  restart position " + Decimal(song.restartPosition) +
                        " begins after the last frame the file keeps: the YM file loops to "
                        "frame 0.");
    }
    if (replay.frameCount > replay.storedFrames) {
        lines.push_back(CutLine(replay));
    }
    if (facts.frameRate == 0) {
        lines.push_back("  BPM " + Decimal(song.bpm) +
                        " gives a frame rate of 0 Hz: no player can time the file.");
    }
    if (facts.writeYm3b && facts.frameRate != kYm3bFrameRate && facts.frameRate != 0) {
        lines.push_back("  YM3b plays at " + Decimal(kYm3bFrameRate) + " Hz; this song runs at " +
                        Decimal(facts.frameRate) + " Hz, so it plays " +
                        Times(double{kYm3bFrameRate} / facts.frameRate) + " times as fast.");
    }
    if (facts.writeYm3b && digidrumStarts > 0) {
        lines.push_back("  digidrums: a YM3b file has no place for them, " +
                        Decimal(digidrumStarts) + " started.");
    }
    return lines;
}

} // namespace

TrackerLossFinder::TrackerLossFinder(LossReport& losses,
                                     const std::vector<ChipCommandCell>& chipCommands)
    : losses_(losses) {
    for (const ChipCommandCell& cell : chipCommands) {
        chipCommands_[std::uint32_t{cell.pattern} << 16 | cell.row].push_back(cell);
    }
}

void TrackerLossFinder::RowPlayed(const tracker::TrackerPlace& place) {
    const auto found = chipCommands_.find(std::uint32_t{place.pattern} << 16 | place.row);
    if (found == chipCommands_.end()) {
        return;
    }
    for (const ChipCommandCell& cell : found->second) {
        RowCell command;
        command.effect = cell.effect;
        losses_.Lost(Loss{LossKind::ChipCommand, Place(place.position, place.pattern, place.row),
                          cell.channel, command, 0});
    }
}

void TrackerLossFinder::Lost(const tracker::TrackerLoss& loss) {
    using tracker::TrackerLossKind;
    LossKind kind = LossKind::Panning;
    switch (loss.kind) {
    case TrackerLossKind::OctaveMoved:
        kind = LossKind::OctaveMoved;
        break;
    case TrackerLossKind::NoiseSample:
        kind = LossKind::NoiseSample;
        break;
    case TrackerLossKind::Panning:
        kind = LossKind::Panning;
        break;
    case TrackerLossKind::SampleOffset:
        kind = LossKind::SampleOffset;
        break;
    case TrackerLossKind::ShortTick:
        kind = LossKind::ShortTick;
        break;
    case TrackerLossKind::DrumBeyondSlots:
        kind = LossKind::DrumBeyondSlots;
        break;
    case TrackerLossKind::DrumCut:
        kind = LossKind::DrumCut;
        break;
    case TrackerLossKind::NoVoice:
        kind = LossKind::NoVoice;
        break;
    case TrackerLossKind::DrumOverlap:
        kind = LossKind::DrumOverlap;
        break;
    }
    const Place place(loss.place.position, loss.place.pattern, loss.place.row);
    losses_.Lost(
        Loss{kind, place, loss.channel, RowCell{}, loss.detail, loss.seconds, loss.counts});
}

void LossReport::Count(const Key& key, const Loss& loss) {
    const auto [at, isNew] = index_.try_emplace(key, entries_.size());
    if (isNew) {
        entries_.push_back(Entry{key, loss, 0, 0});
    }
    Entry& entry = entries_[at->second];
    entry.count += loss.counts ? 1 : 0;
    entry.seconds += loss.seconds;
}

void LossReport::Lost(const Loss& loss) {
    std::uint32_t detail = 0;
    switch (loss.kind) {
    case LossKind::Effect:
    case LossKind::DrumChannelEffect:
        detail = std::uint32_t{loss.cell.effect} << 8 |
                 (loss.cell.effect == effect::kExtended ? loss.cell.param >> 4 : 0);
        break;
    case LossKind::EffectPart:
        detail = loss.cell.effect;
        break;
    case LossKind::TempoChange:
        detail = loss.cell.param;
        break;
    case LossKind::VolumeCommand:
        detail = loss.cell.volume >> 4;
        break;
    case LossKind::OctaveMoved:
    case LossKind::NoiseSample:
        detail = static_cast<std::uint32_t>(loss.detail);
        break;
    case LossKind::ChipCommand:
        detail = loss.cell.effect;
        break;
    default:
        break;
    }
    Count(Key{KindNumber(loss.kind), detail}, loss);
}

void LossReport::InstrumentUsed(std::uint8_t instrument, InstrumentUse use, const Place& place,
                                std::uint16_t channel) {
    if (use == InstrumentUse::Digidrum) {
        ++digidrumStarts_;
    }
    Count(Key{kInstrumentKinds + static_cast<std::uint32_t>(use), instrument},
          Loss{LossKind::Effect, place, channel, RowCell{}});
}

void LossReport::Print(const Module& module, const ReplayResult& replay, const RunFacts& facts,
                       platform::Console& console) const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries_) {
        if (entry.key.kind >= kInstrumentKinds) {
            const auto number = static_cast<std::uint8_t>(entry.key.detail);
            for (const std::string& what : InstrumentLines(entry.key.kind - kInstrumentKinds,
                                                           number, module.instruments[number])) {
                lines.push_back(Counted(what, entry.count, entry.first));
            }
            continue;
        }
        const bool pattern = entry.first.kind == LossKind::MissingPattern ||
                             entry.first.kind == LossKind::EmptyPattern;
        Loss whole = entry.first; // the first, with the time of them all
        whole.seconds = entry.seconds;
        lines.push_back(Counted(WhatWasLost(whole, facts), entry.count, entry.first, !pattern));
    }
    for (const std::string& line : SongLines(module, replay, facts, digidrumStarts_)) {
        lines.push_back(line);
    }
    platform::PrintLine(console, " Report:");
    if (lines.empty()) {
        platform::PrintLine(console, "  Nothing was left out.");
    }
    for (const std::string& line : lines) {
        platform::PrintLine(console, line);
    }
}

} // namespace kovax::report
