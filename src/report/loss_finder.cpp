// What of each played row the YM file does not carry, decided from the
// effect table: the effects and volume commands of the voice channels, what
// the digidrum channel cannot play, notes without a tone period, the notes
// and BPM changes of the channels left out, and missing patterns.
#include "engine/composer.h"
#include "engine/effect_table.h"
#include "engine/tables.h"
#include "model/effect_numbers.h"
#include "report/report.h"

#include <algorithm>

namespace kovax::report {

namespace {

using engine::EffectFate;
using engine::PlayPlace;

// Volume-column bytes below this mean nothing.
constexpr std::uint8_t kFirstVolumeCommand = 0x10;

bool SetsBpm(std::uint8_t effect, std::uint8_t param) {
    return effect == effect::kSetSpeed && param > effect::kLastSpeed;
}

bool SetsSpeedZero(std::uint8_t effect, std::uint8_t param) {
    return effect == effect::kSetSpeed && param == 0;
}

} // namespace

void LossFinder::PositionPlayed(const PlayPlace& place, bool stored) {
    if (stored) {
        return;
    }
    const LossKind kind = place.pattern >= module_.song.patternCount ? LossKind::MissingPattern
                                                                     : LossKind::EmptyPattern;
    losses_.Lost(Loss{kind, place, 0, RowCell{}});
}

// What the speed effect of a cell on any channel loses: a BPM the file's
// rate does not follow, or the stop of speed 0.
void LossFinder::Timing(const PlayPlace& place, std::uint16_t channel, const RowCell& cell) {
    if (SetsBpm(cell.effect, cell.param) &&
        engine::FrameRateOf(cell.param) != engine::FrameRateOf(module_.song.bpm)) {
        losses_.Lost(Loss{LossKind::TempoChange, place, channel, cell});
    }
    if (SetsSpeedZero(cell.effect, cell.param)) {
        losses_.Lost(Loss{LossKind::SpeedZero, place, channel, cell});
    }
}

// The notes of the channels left out do not play; their speed changes and
// breaks act, and their jumps, pattern loops and delays are lost as they
// would be in a voice channel.
void LossFinder::LeftOutCells(const engine::PlayedRow& row) {
    for (const LeftOutCell& cell : row.leftOut) {
        const RowCell asCell{cell.note, 0, 0, cell.effect, cell.param};
        if (cell.note != 0) {
            losses_.Lost(Loss{LossKind::LeftOutNote, row.place, cell.trackerChannel, asCell});
        }
        Timing(row.place, cell.trackerChannel, asCell);
        if (cell.effect != effect::kSetSpeed && cell.effect != effect::kPatternBreak &&
            engine::EffectOf(asCell).fate == EffectFate::NotConverted) {
            losses_.Lost(Loss{LossKind::Effect, row.place, cell.trackerChannel, asCell});
        }
    }
}

// The digidrum channel carries notes that start drums, speed and breaks.
void LossFinder::DrumCell(const PlayPlace& place, std::uint16_t channel, const RowCell& cell) {
    const bool timing = engine::EffectOf(cell).DrumChannelTiming();
    if (!timing && (cell.effect != 0 || cell.param != 0)) {
        losses_.Lost(Loss{LossKind::DrumChannelEffect, place, channel, cell});
    }
    if (cell.volume >= kFirstVolumeCommand) {
        losses_.Lost(Loss{LossKind::DrumChannelVolume, place, channel, cell});
    }
    if (cell.note == 0) {
        return;
    }
    const engine::DrumRules drums{settings_.useDigidrums, settings_.ymDrumChannel, module_.drums};
    if (!settings_.useDigidrums) {
        losses_.Lost(Loss{LossKind::DrumsOff, place, channel, cell});
    } else if (engine::DrumSlotOf(cell, drums) == 0) {
        losses_.Lost(Loss{LossKind::DrumWithoutSlot, place, channel, cell});
    } else {
        losses_.InstrumentUsed(cell.instrument, InstrumentUse::Digidrum, place, channel);
    }
}

// A voice channel loses the effects and volume commands the chip has no
// place for, and notes without a tone period.
void LossFinder::VoiceCell(const PlayPlace& place, std::uint16_t channel, const RowCell& cell) {
    switch (engine::EffectOf(cell).fate) {
    case EffectFate::NotConverted:
        losses_.Lost(Loss{LossKind::Effect, place, channel, cell});
        break;
    case EffectFate::Part:
        losses_.Lost(Loss{LossKind::EffectPart, place, channel, cell});
        break;
    case EffectFate::Converted:
        break;
    }
    if (engine::VolumeCommandOf(cell.volume).fate == EffectFate::NotConverted) {
        losses_.Lost(Loss{LossKind::VolumeCommand, place, channel, cell});
    }
    if (cell.note != 0 && cell.note != kKeyOffNote &&
        engine::NotePeriod(settings_.useAltPitchTable, cell.note) == 0) {
        losses_.Lost(Loss{LossKind::SilentNote, place, channel, cell});
    }
    if (cell.instrument != 0 && cell.instrument <= kMaxInstruments) {
        losses_.InstrumentUsed(cell.instrument, InstrumentUse::Voice, place, channel);
    }
}

void LossFinder::RowPlayed(const engine::PlayedRow& row) {
    LeftOutCells(row);
    for (std::uint8_t channel = 0; channel < kConvertedChannels; ++channel) {
        const RowCell& cell = row.cells[channel];
        // The report names the tracker channel a converter channel plays.
        const auto tracker = static_cast<std::uint16_t>(
            std::max<std::int32_t>(module_.channels.trackerChannel[channel], 0));
        Timing(row.place, tracker, cell);
        if (channel == settings_.xmDrumChannel) {
            DrumCell(row.place, tracker, cell);
        } else {
            VoiceCell(row.place, tracker, cell);
        }
    }
}

} // namespace kovax::report
