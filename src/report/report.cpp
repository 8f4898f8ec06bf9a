/*
 * Collects what the default and the tracker replay could not carry and prints it as the report.
 * Observers feed LossReport while a song plays: losses go in through Lost and instrument uses
 * through InstrumentUsed, and both end in Count, which merges equal keys into one entry with its
 * first place, count and time. TrackerLossFinder is the observer for the tracker replay and turns
 * that replay's kinds into the report's own. Print reads the entries without changing them, so it
 * belongs after the replay, when the counts are complete.
 */
#include "report/report.h"

#include "model/effect_numbers.h"
#include "report/lines.h"

#include <algorithm>

namespace kovax::report {

namespace {

// LossKind values must stay below this number: Print compares a key's kind with it to tell losses
// from instrument uses, which start here.
constexpr std::uint32_t kInstrumentKinds = 100; // Key::kind of an instrument use: 100 + use

std::uint32_t KindNumber(LossKind kind) {
    return static_cast<std::uint32_t>(kind);
}

} // namespace

// Files the cells under their pattern and row, so that RowPlayed needs one lookup per row. The
// cells are copied, so the vector need not outlive the constructor.
TrackerLossFinder::TrackerLossFinder(LossReport& losses,
                                     const std::vector<ChipCommandCell>& chipCommands)
    : losses_(losses) {
    for (const ChipCommandCell& cell : chipCommands) {
        // The row fills the low 16 bits and the pattern those above, so no two places share a key:
        // pattern 2, row 5 gives 0x20005.
        chipCommands_[std::uint32_t{cell.pattern} << 16 | cell.row].push_back(cell);
    }
}

// Counts commands as rows are played, not as they are stored: a pattern played twice counts its
// commands twice.
void TrackerLossFinder::RowPlayed(const tracker::TrackerPlace& place) {
    const auto found = chipCommands_.find(std::uint32_t{place.pattern} << 16 | place.row);
    if (found == chipCommands_.end()) {
        return;
    }
    for (const ChipCommandCell& cell : found->second) {
        // The effect is enough here, as it is what LossReport::Lost tells chip commands apart by.
        RowCell command;
        command.effect = cell.effect;
        losses_.Lost(Loss{LossKind::ChipCommand, Place(place.position, place.pattern, place.row),
                          cell.channel, command, 0});
    }
}

void TrackerLossFinder::Lost(const tracker::TrackerLoss& loss) {
    using tracker::TrackerLossKind;
    // A new TrackerLossKind needs its own case below, or it is counted as Panning.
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
    // For a new key the index holds the position its entry is about to take; entries are never
    // removed or reordered, so it stays right.
    const auto [at, isNew] = index_.try_emplace(key, entries_.size());
    if (isNew) {
        entries_.push_back(Entry{key, loss, 0, 0});
    }
    Entry& entry = entries_[at->second];
    // A loss with `counts` false adds time alone: 0.5 s counted, then 0.25 s not counted, gives
    // count 1 and 0.75 s.
    entry.count += loss.counts ? 1 : 0;
    entry.seconds += loss.seconds;
}

// The detail chosen here decides which losses of a kind share a report line.
void LossReport::Lost(const Loss& loss) {
    std::uint32_t detail = 0;
    switch (loss.kind) {
    case LossKind::Effect:
    case LossKind::DrumChannelEffect:
        // An extended effect is split by the high nibble of its parameter: 0x93 and 0x95 share an
        // entry, 0xA3 gets another. Other effects merge whatever their parameter.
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
        // The high nibble is the command, so 0x61 and 0x6F count as one.
        detail = loss.cell.volume >> 4;
        break;
    case LossKind::OctaveMoved:
    case LossKind::NoiseSample:
        // A negative detail wraps to a large unsigned number, which still differs from the other
        // details.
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
    // The loss kind is a filler, since Print goes by the key for these entries. The instrument
    // number later indexes module.instruments and must be valid there.
    Count(Key{kInstrumentKinds + static_cast<std::uint32_t>(use), instrument},
          Loss{LossKind::Effect, place, channel, RowCell{}});
}

void LossReport::Print(const Module& module, const ReplayResult& replay, const RunFacts& facts,
                       platform::Console& console) const {
    // The lines in order of first occurrence; an instrument aspect's line
    // takes the place of its first instrument's use.
    std::vector<std::string> lines;
    // Gathers the instruments that share an aspect. It holds an index into `lines`, which stays
    // valid as that vector grows.
    struct Group {
        InstrumentAspect aspect;
        std::size_t line = 0; // where its line goes
        Loss first;
        std::vector<InstrumentUses> uses;
    };
    std::vector<Group> groups;
    bool trackerCarries = false;
    for (const Entry& entry : entries_) {
        if (entry.key.kind < kInstrumentKinds) {
            const bool pattern = entry.first.kind == LossKind::MissingPattern ||
                                 entry.first.kind == LossKind::EmptyPattern;
            // The text needs the summed time, while the place comes from the untouched first loss.
            Loss whole = entry.first; // the first, with the time of them all
            whole.seconds = entry.seconds;
            lines.push_back(Counted(WhatWasLost(whole, facts), entry.count, entry.first, !pattern));
            trackerCarries = trackerCarries || TrackerCarries(entry.first);
            continue;
        }
        const auto number = static_cast<std::uint8_t>(entry.key.detail);
        const InstrumentInfo& info = module.instruments[number];
        const bool digidrum = entry.key.kind - kInstrumentKinds ==
                              static_cast<std::uint32_t>(InstrumentUse::Digidrum);
        const PitchOffset pitch =
            digidrum ? PitchOffset{}
                     : PitchAgainstTracker(info, facts.module, facts.useAltPitchTable);
        for (const InstrumentAspect aspect : AspectsOf(digidrum, info, pitch)) {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group& g) { return g.aspect == aspect; });
            if (group == groups.end()) {
                // An empty line holds the place until all uses are known. With a loss, instrument
                // 3, another loss, then instrument 5 losing the same aspect, the line for 3 and 5
                // stands between the two losses.
                groups.push_back(Group{aspect, lines.size(), entry.first, {}});
                lines.emplace_back();
                // push_back may have moved the groups, so the iterator is taken anew.
                group = groups.end() - 1;
            }
            group->uses.push_back(InstrumentUses{number, entry.count, pitch});
            // A 16-bit sample's loss alone does not bring up the -tracker hint.
            trackerCarries = trackerCarries || aspect != InstrumentAspect::SixteenBit;
        }
    }
    for (const Group& g : groups) {
        lines[g.line] = AspectLine(g.aspect, g.uses, g.first);
    }
    for (const std::string& line : SongLines(module, replay, facts, digidrumStarts_)) {
        lines.push_back(line);
    }
    if (trackerCarries && !facts.trackerMode) {
        lines.push_back("  -tracker plays these as the tracker does.");
    }
    platform::PrintLine(console, " Report:");
    if (lines.empty()) {
        platform::PrintLine(console, "  Nothing was left out.");
    }
    for (const std::string& line : lines) {
        for (const std::string& part : Wrapped(line)) {
            platform::PrintLine(console, part);
        }
    }
}

} // namespace kovax::report
