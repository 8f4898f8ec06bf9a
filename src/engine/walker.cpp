// The song walker: the order table once from position 0, each pattern row by
// row, each row tick by tick, one register frame per tick.
#include "engine/composer.h"
#include "engine/effects.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "model/effect_numbers.h"

#include <algorithm>
#include <span>
#include <vector>

namespace kovax::engine {

namespace {

using effect::kLastSpeed;
using effect::kPatternBreak;
using effect::kSetSpeed;

constexpr std::int32_t kStoredFrames = kMaxFrames;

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

// The cells of the tracker channels left out in a row (none when every
// channel is converted, or the pattern is not stored).
std::span<const LeftOutCell> LeftOutOf(const Module& module, std::uint8_t pattern, int row) {
    if (pattern >= module.leftOut.size() ||
        static_cast<std::size_t>(row) >= module.leftOut[pattern].size()) {
        return {};
    }
    return module.leftOut[pattern][static_cast<std::size_t>(row)];
}

// The speed and the pattern break a row sets, from every tracker channel of
// the module as the tracker plays them: where two channels set one, the later
// tracker channel overrides the earlier.
struct RowTiming {
    std::int32_t speedChannel = -1; // tracker channel of the speed that holds; -1 none
    std::uint8_t speed = 0;
    std::int32_t breakChannel = -1; // tracker channel of the break that holds; -1 none
    std::uint8_t breakRow = 0;

    void Take(std::int32_t trackerChannel, std::uint8_t effect, std::uint8_t param) {
        // Larger F parameters would set the BPM: they neither count nor override.
        if (effect == kSetSpeed && param <= kLastSpeed && trackerChannel > speedChannel) {
            speedChannel = trackerChannel;
            speed = param;
        } else if (effect == kPatternBreak && trackerChannel > breakChannel) {
            breakChannel = trackerChannel;
            breakRow = param;
        }
    }
};

// The timing of a row: the cells of the converter channels and those of the
// channels left out.
RowTiming TimingOf(const Row& row, const ChannelChoice& channels,
                   std::span<const LeftOutCell> leftOut) {
    RowTiming timing;
    for (std::size_t c = 0; c < kConvertedChannels; ++c) {
        const std::int32_t tracker = channels.trackerChannel[c];
        if (tracker != ChannelChoice::kNone) {
            timing.Take(tracker, row[c].effect, row[c].param);
        }
    }
    for (const LeftOutCell& cell : leftOut) {
        timing.Take(cell.trackerChannel, cell.effect, cell.param);
    }
    return timing;
}

// The tone voices A, B and C, each played by one tracker channel: the
// converted channels other than the digidrum channel, in order.
constexpr std::size_t kToneVoices = kConvertedChannels - 1;
using VoiceChannels = std::array<std::uint8_t, kToneVoices>;

VoiceChannels VoiceChannelsOf(std::uint8_t drumChannel) {
    VoiceChannels voices{};
    std::size_t voice = 0;
    for (std::uint8_t channel = 0; channel < kConvertedChannels && voice < kToneVoices; ++channel) {
        if (channel != drumChannel) {
            voices[voice++] = channel;
        }
    }
    return voices;
}

// What stays the same for a whole replay.
struct Replay {
    const Module& module;
    const ReplaySettings& settings;
    const VoiceChannels voices;  // the tracker channel of each tone voice
    const EffectRules rules;     // for the effect steps of every voice channel
    const DrumRules drumRules;   // for the digidrum starts
    storage::FrameBatch& frames; // where each frame goes
    ReplayObserver* observer;    // told of each frame, when given
};

// A tone voice as one row plays it: the state and cell of its tracker channel,
// and the cell's steps, found once for all the row's ticks.
struct RowVoice {
    ChannelState* channel = nullptr; // in the replay state
    const RowCell* cell = nullptr;   // in the row
    CellSteps steps;
};
using RowVoices = std::array<RowVoice, kToneVoices>;

RowVoices VoicesOf(const Replay& replay, ReplayState& s, const Row& row) {
    const auto voice = [&](std::size_t v) {
        const std::uint8_t channel = replay.voices[v];
        return RowVoice{&s.channels[channel], &row[channel], StepsOf(row[channel])};
    };
    static_assert(kToneVoices == 3);
    return RowVoices{voice(0), voice(1), voice(2)};
}

// The frame as it stands, on its way to the FrameStore.
void StoreFrame(const Replay& replay, ReplayState& s) {
    replay.frames.Add(s.composer.frame);
    if (replay.observer != nullptr) {
        replay.observer->FrameStored(s.walker.frameCounter, s.place, s.composer.frame);
    }
    ++s.walker.frameCounter;
}

// One tick: each voice channel's effects and voice in channel order, then the
// frame on its way to the FrameStore.
void PlayTick(const Replay& replay, ReplayState& s, const RowVoices& voices,
              const RowCell& drumCell, std::uint8_t tick) {
    const bool logVolume = replay.settings.logVolume;
    for (std::size_t voice = 0; voice < kToneVoices; ++voice) {
        ChannelState& ch = *voices[voice].channel;
        const RowCell& cell = *voices[voice].cell;
        const CellSteps& steps = voices[voice].steps;
        const VoiceTurn turn = tick == 0
                                   ? ProcessFirstTick(ch, s.chip, cell, steps, replay.rules)
                                   : ProcessLaterTick(ch, s.chip, cell, steps, tick, replay.rules);
        ComposeVoice(s.composer.frame, voice, ch, turn, logVolume);
    }
    ComposeFrame(s.composer, tick == 0, drumCell, s.chip, replay.drumRules);
    StoreFrame(replay, s);
}

// One row: its timing first, then all its ticks (a tempo of 0 gives 256).
// True when the row holds a pattern break, which makes it the pattern's last.
bool PlayRow(const Replay& replay, ReplayState& s, const Row& row,
             std::span<const LeftOutCell> leftOut) {
    s.walker.nextRowStart = 0;
    // The speed holds for the rest of the song. The break acts on every tick
    // of its row alike: the row plays all its ticks, then the next pattern
    // begins at the break's parameter as stored (not read as decimal).
    const RowTiming timing = TimingOf(row, replay.module.channels, leftOut);
    if (timing.speedChannel >= 0) {
        s.walker.tempo = timing.speed;
    }
    const bool breaks = timing.breakChannel >= 0;
    if (breaks) {
        s.walker.nextRowStart = timing.breakRow;
    }
    const RowVoices voices = VoicesOf(replay, s, row);
    const RowCell& drumCell = row[replay.settings.xmDrumChannel];
    // A later tick on which no voice has a step changes nothing the replay
    // holds, and the frame it composes follows from that alone: from the
    // second such tick of a row on, it is the frame before.
    const bool laterTicksIdle = std::none_of(
        voices.begin(), voices.end(), [](const RowVoice& v) { return v.steps.ActsOnLaterTicks(); });
    const auto lastTick = static_cast<std::uint8_t>(s.walker.tempo - 1);
    for (int tick = 0; tick <= lastTick; ++tick) {
        if (s.walker.frameCounter >= kStoredFrames) {
            // Frames past the FrameStore are counted, not composed: nothing
            // would keep them.
            s.walker.frameCounter += lastTick + 1 - tick;
            break;
        }
        s.place.tick = static_cast<std::uint8_t>(tick);
        if (tick == 0 && replay.observer != nullptr) {
            replay.observer->RowPlayed(PlayedRow{s.place, row, leftOut});
        }
        if (tick >= 2 && laterTicksIdle) {
            StoreFrame(replay, s);
        } else {
            PlayTick(replay, s, voices, drumCell, s.place.tick);
        }
    }
    return breaks;
}

// The rows of the pattern at one order position, from the row the last break
// named to the pattern's last row or the next break.
void PlayPosition(const Replay& replay, const storage::PatternStore& patterns, ReplayState& s,
                  std::uint8_t position) {
    const Module& module = replay.module;
    const std::uint8_t pattern = module.song.orderTable[position];
    s.place.position = position;
    s.place.pattern = pattern;
    const PatternRows rows = RowsOf(module, pattern);
    if (replay.observer != nullptr && s.walker.frameCounter < kStoredFrames) {
        replay.observer->PositionPlayed(PlayPlace{position, pattern, 0, 0}, rows.stored);
    }
    const auto lastRow = static_cast<std::uint8_t>(rows.count - 1);
    const auto startRow = static_cast<std::uint8_t>(s.walker.nextRowStart & 0xFF);
    // A start beyond the last row plays nothing here; nextRowStart carries on.
    for (int r = startRow; r <= lastRow; ++r) {
        const Row row = rows.stored
                            ? storage::FetchRow(patterns, pattern, static_cast<std::uint32_t>(r))
                            : Row{};
        s.place.row = static_cast<std::uint8_t>(r);
        if (PlayRow(replay, s, row, LeftOutOf(module, pattern, r))) {
            break;
        }
    }
}

} // namespace

std::uint16_t FrameRateOf(std::uint16_t bpm) {
    const auto doubled = static_cast<std::uint16_t>(bpm * 2); // modulo 65536
    return static_cast<std::uint16_t>(doubled / 5);
}

ReplayResult ReplaySong(const Module& module, const ReplaySettings& settings,
                        const storage::PatternStore& patterns, storage::FrameStore& frames,
                        ReplayObserver* observer) {
    const SongInfo& song = module.song;
    storage::FrameBatch batch(frames);
    const Replay replay{
        module,
        settings,
        VoiceChannelsOf(settings.xmDrumChannel),
        EffectRules{settings.useAltPitchTable, settings.modVibrato, module.instruments},
        DrumRules{settings.useDigidrums, settings.ymDrumChannel, module.drums},
        batch,
        observer};
    ReplayState s;
    s.walker.tempo = song.tempo;
    ReplayResult result;

    // Loop limits are 8-bit: a song length of 0 plays all 256 positions.
    const auto lastPosition = static_cast<std::uint8_t>(song.songLength - 1);
    for (int position = 0; position <= lastPosition; ++position) {
        if (position == song.restartPosition) {
            result.loopFrame = static_cast<std::uint32_t>(s.walker.frameCounter);
            result.restartReached = true;
        }
        PlayPosition(replay, patterns, s, static_cast<std::uint8_t>(position));
    }
    batch.Store();
    result.frameCount = s.walker.frameCounter;
    result.storedFrames = std::min(s.walker.frameCounter, kStoredFrames);
    result.frameRate = FrameRateOf(song.bpm);
    return result;
}

} // namespace kovax::engine
