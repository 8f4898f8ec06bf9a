/*
 * Words the report's lines on what a conversion lost or changed. A loss with a place in the song
 * gets its text from WhatWasLost, to which Counted can add the count and the first place;
 * SongLines gathers what concerns the song as a whole. For instruments, PitchAgainstTracker
 * measures an offset, AspectsOf picks the remarks that apply with its help, and AspectLine words
 * one remark for a group of instruments. Wrapped finds its line breaks from blanks, digits and
 * parentheses in the text, so a change of wording can move them. Nothing is kept between calls.
 */
#include "report/lines.h"

#include "engine/effect_table.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "model/effect_numbers.h"
#include "platform/text.h"
#include "report/effect_names.h"
#include "tracker/sample_cycle.h"
#include "xm/xm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovax::report {

std::string Decimal(std::uint32_t value) {
    return std::to_string(value);
}

// "first at position 3 (pattern 7), row 12, channel 1", or for an order entry
// "first at position 3 (pattern 7)".
std::string FirstPlace(const Loss& loss, bool withRow) {
    // The numbers are printed as the loss holds them: whether they count from 0 or 1 is settled
    // where the Loss is filled.
    std::string text = "first at position " + Decimal(loss.place.position) + " (pattern " +
                       Decimal(loss.place.pattern) + ")";
    if (withRow) {
        text += ", row " + Decimal(loss.place.row) + ", channel " + Decimal(loss.channel);
    }
    return text;
}

// `first` gives the place alone; its kind is not looked at, so `what` must already be worded to
// match.
std::string Counted(const std::string& what, std::uint32_t count, const Loss& first, bool withRow) {
    return "  " + what + ": " + Decimal(count) + " time(s), " + FirstPlace(first, withRow) + ".";
}

namespace {

std::string Effect(const RowCell& cell) {
    return "effect " + EffectLetter(cell.effect, cell.param) + " (" + EffectName(cell) + ")";
}

// A volume-column command that nothing here carries out, with its high nibble.
std::string VolumeCommand(std::uint8_t volume) {
    return "volume column " + std::string(engine::VolumeCommandOf(volume).name) + " (" +
           VolumeCommandLetter(volume) + ") ignored";
}

std::string Times(double value) {
    // snprintf cuts a longer text to the buffer instead of writing past it; 1.5 gives "1.50".
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Positions the walk plays: the song length as an 8-bit count, 0 meaning 256.
std::uint32_t PlayedPositions(const SongInfo& song) {
    // Taking 1 off before the cast and adding it after is what turns 0 into 256: 0 - 1 becomes 255
    // as a byte, plus 1 is 256. A length of 5 goes through 4 and comes back as 5.
    return static_cast<std::uint8_t>(song.songLength - 1) + 1u;
}

// Both callers first check that frameCount is above storedFrames; a negative difference would
// print as a huge number after the cast.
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
    // Without `rateGiven` the line would also appear for a rate the user never asked for.
    if (facts.writeYm3b && facts.rateGiven && facts.frameRate != kYm3bFrameRate) {
        lines.push_back("  -rate ignored: a YM3b file always plays at " + Decimal(kYm3bFrameRate) +
                        " Hz.");
    }
    if (facts.writeYm3b && facts.useDigidrums) {
        lines.push_back("  digidrums: a YM3b file has no place for them, none started.");
    }
    return lines;
}

} // namespace

// The kind decides which fields of `loss` are read: the cell for effects and volume commands,
// `detail` for octaves and instrument numbers, `seconds` for unheard notes. The switch has no
// default, so a compiler can warn when a new kind has no text; the empty string after it is for a
// value that matches no case.
std::string WhatWasLost(const Loss& loss, const RunFacts& facts) {
    switch (loss.kind) {
    case LossKind::Effect:
        return Effect(loss.cell) + " not converted";
    case LossKind::EffectPart:
        return Effect(loss.cell) + ": its vibrato not converted, the volume slide plays";
    case LossKind::TempoChange:
        // The parameter of the tempo effect is the new BPM itself, so it is printed without
        // conversion.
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
    case LossKind::SpeedZero:
        return "speed 0 (F00): the row plays 256 ticks; the tracker stops the song there";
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
        // The sign of `detail` is the direction and its size the number of octaves: 2 reads "moved
        // up 2", -1 "moved down 1". It is negated before the cast, since a negative value would
        // turn into a huge unsigned one.
        return loss.detail > 0
                   ? "tones below the chip's lowest, moved up " +
                         Decimal(static_cast<std::uint32_t>(loss.detail)) + " octave(s)"
                   : "tones above the chip's highest, moved down " +
                         Decimal(static_cast<std::uint32_t>(-loss.detail)) + " octave(s)";
    case LossKind::NoiseSample:
        // Here `detail` carries the instrument's number, not an octave count.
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

// What the song as a whole lost: no place in the song points at it.
std::vector<std::string> SongLines(const Module& module, const ReplayResult& replay,
                                   const RunFacts& facts, std::uint32_t digidrumStarts) {
    // The tracker replay has its own set of lines; none of the checks below is made for it.
    if (facts.trackerMode) {
        return TrackerSongLines(replay, facts);
    }
    std::vector<std::string> lines;
    const SongInfo& song = module.song;
    // Positions count from 0, so with 10 positions a restart at 10 is already outside. The two
    // restart checks are exclusive: a song gets one restart line at most.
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
    // This has its own line because the speed comparison below leaves a rate of 0 out.
    if (facts.frameRate == 0) {
        lines.push_back("  BPM " + Decimal(song.bpm) +
                        " gives a frame rate of 0 Hz: no player can time the file.");
    }
    // The test for 0 also protects the division. The factor is YM3b's rate over the song's, so a
    // song at twice YM3b's rate gives "0.50 times as fast", which means slower.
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

// Tells whether the tracker replay deals with what this loss reports. For effects and volume
// commands the answer hangs on the cell and is looked up in the engine's tables; for the other
// kinds listed the kind is enough. A kind not named here counts as not carried, so a new one that
// the replay handles must be added.
bool TrackerCarries(const Loss& loss) {
    switch (loss.kind) {
    case LossKind::Effect:
    case LossKind::EffectPart:
        return engine::EffectOf(loss.cell).TrackerPlays();
    case LossKind::VolumeCommand:
        return engine::VolumeCommandOf(loss.cell.volume).trackerPlays;
    case LossKind::TempoChange:
    case LossKind::SpeedZero:
    case LossKind::SilentNote:
    case LossKind::MissingPattern:
    case LossKind::EmptyPattern:
    case LossKind::LeftOutNote:
        return true;
    default:
        return false;
    }
}

namespace {

// The XM's C-4 (note 49) plays a sample at 8,363 Hz with relative note 0 and
// finetune 0, in both frequency tables; finetune counts 1/128 semitone.
constexpr std::uint8_t kMiddleC = 49;
constexpr double kMiddleCRate = 8363;
constexpr double kFinetuneSteps = 128;
// Divided by a tone period, this gives the tone's frequency in Hz: 125,000 / 284 is about 440.
constexpr double kTonePeriodHz = 2000000.0 / 16;

// A pitch difference this small is the same pitch.
constexpr double kSamePitch = 0.05;

// "3", "1 and 3", "1, 3 to 7 and 9": three and more in a row as a range.
std::string NumberList(std::vector<std::uint32_t> numbers) {
    // Runs are found by comparing neighbours, which needs ascending order; the list is the
    // function's own copy, so the caller's order stays.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        // Stretches `last` to the end of the run that begins at `i`. An equal number ends a run,
        // so duplicates are listed twice.
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        // Two in a row stay separate, "1 and 2" rather than "1 to 2": the first is written here
        // and the second on the next turn.
        if (last >= i + 2) {
            parts.push_back(Decimal(numbers[i]) + " to " + Decimal(numbers[last]));
            i = last + 1;
        } else {
            parts.push_back(Decimal(numbers[i]));
            ++i;
        }
    }
    std::string text;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // The test for the first part comes before the one for the last, so a single part gets no
        // "and".
        text += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    }
    return text;
}

std::string Instruments(const std::vector<std::uint32_t>& numbers) {
    return (numbers.size() == 1 ? "instrument " : "instruments ") + NumberList(numbers);
}

// "13.1 semitones up", "about 2 down".
std::string Semitones(const PitchOffset& pitch) {
    char amount[32];
    // The size alone is printed; the sign becomes "up" or "down" at the end.
    std::snprintf(amount, sizeof amount, "%.1f", std::fabs(pitch.semitones));
    std::string text = amount;
    // Whole amounts lose their decimal: "12.0" becomes "12". The singular below is chosen by the
    // rounded text, so 0.96 and 1.04 both read "1 semitone".
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return (pitch.estimated ? "about " : "") + text + (text == "1" ? " semitone " : " semitones ") +
           (pitch.semitones > 0 ? "up" : "down");
}

} // namespace

// Compares the chip's pitch with the tracker's for one note, kMiddleC, and lets the difference
// stand for the whole instrument; positive means the chip sounds higher. The early returns hand
// back the offset as constructed, so callers must look at `known` before using `semitones`.
PitchOffset PitchAgainstTracker(const InstrumentInfo& info, std::span<const std::uint8_t> module,
                                bool useAltPitchTable) {
    PitchOffset offset;
    // A period of 0 means there is no tone to compare, and it would be a divisor below.
    const std::uint16_t period = engine::NotePeriod(useAltPitchTable, kMiddleC);
    if (!info.hasSample || period == 0) {
        return offset;
    }
    const std::vector<std::int16_t> values = xm::FirstSampleValues(module, info);
    // The loop's bounds are stored in bytes, the wave counts values: a 16-bit loop at byte 200
    // with a length of 100 becomes values 100 to 150.
    const std::uint32_t bytesPerValue = info.sixteenBit ? 2 : 1;
    tracker::SampleWave wave;
    wave.pcm = values;
    // A loop type with a length of 0 is treated as no loop, leaving the wave's loop fields as
    // constructed.
    if (info.loopType != 0 && info.loopLength > 0) {
        wave.loopStart = info.loopStart / bytesPerValue;
        wave.loopEnd = (info.loopStart + info.loopLength) / bytesPerValue;
        wave.bidirectional = info.loopType >= 2;
    }
    const tracker::SampleVoice voice = tracker::AnalyseSample(wave);
    // Written as a negated comparison so that a NaN cycle is turned away too, along with 0, before
    // it divides.
    if (voice.kind != tracker::SampleVoice::Kind::Tone || !(voice.cycle > 0)) {
        return offset;
    }
    // The playback rate in values per second, divided by the values in one cycle, is the pitch in
    // Hz. Relative note 12 with finetune 0 doubles 8,363 to 16,726; a cycle of 64 values then
    // sounds at about 261 Hz.
    const double tracker = kMiddleCRate *
                           std::exp2((info.relativeNote + info.finetune / kFinetuneSteps) / 12) /
                           voice.cycle;
    offset.known = true;
    // The ratio of the two frequencies in semitones. Period 239 gives about 523 Hz, which against
    // a tracker pitch of 261 Hz is about 12 semitones up.
    offset.semitones = 12 * std::log2(kTonePeriodHz / period / tracker);
    offset.estimated = voice.estimated;
    return offset;
}

// Tone voices and digidrums have separate sets of remarks: envelope and pitch for the one, sample
// count and width for the other. An instrument without a sample gets none.
std::vector<InstrumentAspect> AspectsOf(bool digidrum, const InstrumentInfo& info,
                                        const PitchOffset& pitch) {
    std::vector<InstrumentAspect> aspects;
    if (!info.hasSample) {
        return aspects;
    }
    if (!digidrum) {
        if (info.volumeEnvelope) {
            aspects.push_back(InstrumentAspect::Envelope);
        }
        // From this threshold on, the amount rounds to at least 0.1, so no line speaks of 0
        // semitones.
        if (pitch.known && std::fabs(pitch.semitones) >= kSamePitch) {
            aspects.push_back(InstrumentAspect::Pitch);
        }
    } else {
        if (info.sampleCount > 1) {
            aspects.push_back(InstrumentAspect::SeveralSamples);
        }
        if (info.sixteenBit) {
            aspects.push_back(InstrumentAspect::SixteenBit);
        }
    }
    return aspects;
}

// One line for all instruments that share `aspect`: their notes are added up and their numbers
// listed. `uses` should not be empty, as the line would then name no instrument.
std::string AspectLine(InstrumentAspect aspect, const std::vector<InstrumentUses>& uses,
                       const Loss& first) {
    std::uint32_t notes = 0;
    std::vector<std::uint32_t> numbers;
    for (const InstrumentUses& use : uses) {
        notes += use.notes;
        numbers.push_back(use.number);
    }
    std::string what;
    switch (aspect) {
    case InstrumentAspect::Envelope:
        what = "volume envelopes ignored (the voice holds its volume): " + Instruments(numbers);
        break;
    case InstrumentAspect::Pitch: {
        // One group per offset, in the order of the instruments.
        std::vector<std::pair<std::string, std::vector<std::uint32_t>>> groups;
        // Sorting a copy puts the groups in the order of their lowest instrument number and leaves
        // the caller's list alone.
        std::vector<InstrumentUses> sorted = uses;
        std::sort(
            sorted.begin(), sorted.end(),
            [](const InstrumentUses& a, const InstrumentUses& b) { return a.number < b.number; });
        for (const InstrumentUses& use : sorted) {
            // The printed text is the key: 1.96 and 2.04 both read "2 semitones up" and share a
            // group, while an estimated "about 2 semitones up" makes another.
            const std::string amount = Semitones(use.pitch);
            // The search runs over a vector, not a map, to keep the groups in the order they were
            // first met.
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&](const auto& g) { return g.first == amount; });
            if (group == groups.end()) {
                groups.push_back({amount, {use.number}});
            } else {
                group->second.push_back(use.number);
            }
        }
        what = "tone voices play another pitch than the tracker:";
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Reads, for instance, "5 semitones down for instruments 1 and 4, 2 semitones up for
            // instrument 3".
            what +=
                (g == 0 ? " " : ", ") + groups[g].first + " for " + Instruments(groups[g].second);
        }
        break;
    }
    case InstrumentAspect::SeveralSamples:
        what = "digidrums of their first sample only: " + Instruments(numbers);
        break;
    case InstrumentAspect::SixteenBit:
        what = "16-bit samples, only their high bytes kept as digidrums: " + Instruments(numbers);
        break;
    }
    return "  " + what + ", " + Decimal(notes) + " note(s), " + FirstPlace(first, true) + ".";
}

// Works in two passes: the first notes every blank where a break is allowed, the second fills each
// part as far as the width lets it. A line that fits comes back unchanged as the single element.
std::vector<std::string> Wrapped(const std::string& line) {
    // The places a line may break: its blanks, but not those inside or
    // before parentheses ("position 3 (pattern 7)" stays whole), those on
    // either side of a bare number ("row 12", "3 note(s)", "50 Hz") nor the
    // indentation.
    std::vector<std::size_t> breaks;
    int depth = 0;
    // For an empty or all-blank line the search gives npos; the minimum turns that into the line's
    // size, so the loop is skipped and the indentation below stays small.
    const std::size_t text = std::min(line.find_first_not_of(' '), line.size());
    for (std::size_t i = text; i < line.size(); ++i) {
        // Needs balanced parentheses: after an unmatched one the depth stays off 0 and no later
        // blank counts as a break.
        depth += line[i] == '(' ? 1 : line[i] == ')' ? -1 : 0;
        // Leaving out a blank at the very end also keeps the look at line[i + 1] inside the text.
        if (line[i] != ' ' || depth != 0 || i + 1 == line.size()) {
            continue;
        }
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // Without an earlier blank, rfind gives npos and adding 1 wraps to 0, the start of the
        // line.
        const std::size_t word = line.rfind(' ', i - 1) + 1; // the word before the blank
        // The blank itself stops the search, so a pure number gives exactly `i`. In "row 12,
        // channel 1" the word is "12,", whose comma stops it earlier: a break is allowed there. An
        // empty word, after a double blank, is no number.
        const bool afterNumber = word < i && line.find_first_not_of("0123456789.", word) >= i;
        if (line[i + 1] != '(' && !digit(line[i + 1]) && !afterNumber) {
            breaks.push_back(i);
        }
    }
    const std::string more(text + kContinuationIndent, ' ');
    std::vector<std::string> lines;
    std::size_t from = 0; // where the part in hand begins in `line`
    std::string lead;     // its indentation
    while (lead.size() + line.size() - from > kLineWidth) {
        // The last break that keeps the part inside the width; else the first
        // one after it (a word longer than the width goes whole).
        std::size_t cut = std::string::npos;
        for (const std::size_t b : breaks) {
            // Breaks up to `from` belong to parts already written; taking one again would make no
            // progress.
            if (b <= from) {
                continue;
            }
            // Breaks come in ascending order, so a later one that fits replaces an earlier one.
            // Were the width 80 and the parts ended at 60, 75 and 90, the cut would go from 60 to
            // 75 and the loop would stop at 90.
            if (lead.size() + b - from <= kLineWidth || cut == std::string::npos) {
                cut = b;
            }
            if (lead.size() + b - from > kLineWidth) {
                break;
            }
        }
        // No break is left, so the rest goes out whole, however long; without this exit substr
        // would be given npos as an end.
        if (cut == std::string::npos) {
            break;
        }
        lines.push_back(lead + line.substr(from, cut - from));
        // Steps over the blank at the break, so it appears in neither part. `from` grows with each
        // turn, which ends the loop.
        from = cut + 1;
        lead = more;
    }
    lines.push_back(lead + line.substr(from));
    return lines;
}

} // namespace kovax::report
