// The song walker: the order table once from position 0, each pattern row by
// row, each row tick by tick, one register frame per tick.
#include "engine/composer.h"
#include "engine/effects.h"
#include "engine/engine.h"

#include <algorithm>

namespace kovax::engine {

namespace {

constexpr std::uint8_t kPatternBreak = 13; // D
// Rows of a pattern the file does not hold, or holds with no rows: FastTracker
// II plays such a pattern as 64 empty rows, its default pattern length. Older
// trackers save no trailing empty pattern, so their order lists name one.
constexpr std::uint16_t kEmptyPatternRows = 64;
constexpr std::uint8_t kSetSpeed = 15;     // F
constexpr std::uint8_t kLastSpeed = 31;    // larger F parameters would set the BPM; ignored
constexpr auto kStoredFrames = static_cast<std::int32_t>(storage::kFrameStoreFrames);

// Where the walk stands, and what it carries from row to row.
struct WalkerState {
    std::uint16_t tempo = 0;        // ticks per row: the header's, then the last speed effect's
    std::uint32_t nextRowStart = 0; // row the next pattern begins at (low 8 bits read)
    std::int32_t frameCounter = 0;  // frames produced so far; the number of the next frame
};

// Everything the replay changes as it goes.
struct ReplayState {
    PlayPlace place; // where the walk stands
    WalkerState walker;
    std::array<ChannelState, kConvertedChannels> channels{}; // by tracker channel
    ChipCommandState chip;
    ComposerState composer;
};

// The rows of the pattern at an order position, and whether the PatternStore
// holds them (a missing or empty pattern plays empty rows).
struct PatternRows {
    std::uint16_t count = 0; // rows played, 1..256
    bool stored = false;     // the cells come from the PatternStore
};

PatternRows RowsOf(const Module& module, std::uint8_t pattern) {
    const std::uint16_t rows = module.patterns[pattern].rowCount;
    if (pattern >= module.song.patternCount || rows == 0) {
        return PatternRows{kEmptyPatternRows, false};
    }
    return PatternRows{rows, true};
}

// Speed: a later channel overrides an earlier one; the speed holds for the rest of the song.
void ScanSpeed(const Row& row, WalkerState& w) {
    for (const RowCell& cell : row) {
        if (cell.effect == kSetSpeed && cell.param <= kLastSpeed) {
            w.tempo = cell.param;
        }
    }
}

// Pattern break: the next pattern begins at the parameter as stored (not read
// as decimal). True when the row holds one, which makes it the pattern's last.
bool ScanBreak(const Row& row, WalkerState& w) {
    bool found = false;
    for (const RowCell& cell : row) {
        if (cell.effect == kPatternBreak) {
            w.nextRowStart = cell.param;
            found = true;
        }
    }
    return found;
}

// One tick: each voice channel's effects and voice in channel order, then the
// frame into the FrameStore.
void PlayTick(ReplayState& s, const Row& row, std::uint8_t tick, const Module& module,
              const ReplaySettings& settings, storage::FrameStore& frames,
              ReplayObserver* observer) {
    const EffectRules rules{settings.useAltPitchTable, settings.modVibrato, module.instruments};
    std::size_t voice = 0;
    for (std::uint8_t channel = 0; channel < kConvertedChannels; ++channel) {
        if (channel == settings.xmDrumChannel) {
            continue;
        }
        ChannelState& ch = s.channels[channel];
        const RowCell& cell = row[channel];
        const VoiceTurn turn = tick == 0 ? ProcessFirstTick(ch, s.chip, cell, rules)
                                         : ProcessLaterTick(ch, cell, rules);
        ApplyArpeggio(ch, cell, tick, rules);
        ComposeVoice(s.composer.frame, voice++, ch, turn, settings.logVolume);
    }
    const DrumRules drumRules{settings.useDigidrums, settings.ymDrumChannel, module.drums};
    ComposeFrame(s.composer, tick == 0, row[settings.xmDrumChannel], s.chip, drumRules);
    storage::StoreFrame(frames, s.walker.frameCounter, s.composer.frame);
    if (observer != nullptr) {
        observer->FrameStored(s.walker.frameCounter, s.place, s.composer.frame);
    }
    ++s.walker.frameCounter;
}

} // namespace

ReplayResult ReplaySong(const Module& module, const ReplaySettings& settings,
                        const storage::PatternStore& patterns, storage::FrameStore& frames,
                        ReplayObserver* observer) {
    const SongInfo& song = module.song;
    ReplayState s;
    s.walker.tempo = song.tempo;
    ReplayResult result;

    // Loop limits are 8-bit: a song length of 0 plays all 256 positions and a
    // tempo of 0 gives 256 ticks.
    const auto lastPosition = static_cast<std::uint8_t>(song.songLength - 1);
    for (int position = 0; position <= lastPosition; ++position) {
        const std::uint8_t pattern = song.orderTable[static_cast<std::size_t>(position)];
        s.place.position = static_cast<std::uint8_t>(position);
        s.place.pattern = pattern;
        if (position == song.restartPosition) {
            result.loopFrame = static_cast<std::uint32_t>(s.walker.frameCounter);
        }
        const PatternRows rows = RowsOf(module, pattern);
        const auto lastRow = static_cast<std::uint8_t>(rows.count - 1);
        const auto startRow = static_cast<std::uint8_t>(s.walker.nextRowStart & 0xFF);
        if (startRow > lastRow) {
            continue; // this position plays nothing; nextRowStart carries on
        }
        for (int r = startRow; r <= lastRow; ++r) {
            const Row row = rows.stored
                                ? storage::FetchRow(patterns, pattern, static_cast<std::uint32_t>(r))
                                : Row{};
            s.place.row = static_cast<std::uint8_t>(r);
            s.walker.nextRowStart = 0;
            ScanSpeed(row, s.walker);
            const auto lastTick = static_cast<std::uint8_t>(s.walker.tempo - 1);
            bool breaks = false;
            for (int tick = 0; tick <= lastTick; ++tick) {
                breaks = ScanBreak(row, s.walker);
                if (s.walker.frameCounter >= kStoredFrames) {
                    // Frames past the FrameStore are counted, not composed:
                    // nothing would keep them.
                    s.walker.frameCounter += lastTick + 1 - tick;
                    break;
                }
                s.place.tick = static_cast<std::uint8_t>(tick);
                PlayTick(s, row, s.place.tick, module, settings, frames, observer);
            }
            if (breaks) {
                break; // the row of a pattern break is the pattern's last, once all its ticks
                       // played
            }
        }
    }
    result.frameCount = s.walker.frameCounter;
    result.storedFrames = std::min(s.walker.frameCounter, kStoredFrames);
    return result;
}

} // namespace kovax::engine
