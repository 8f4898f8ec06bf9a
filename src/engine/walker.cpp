// The song walker: the order table once from position 0, each pattern row by
// row, each row tick by tick, one register frame per tick.
#include "driver/run.h"

namespace kovax::engine {

namespace {

constexpr std::uint8_t kPatternBreak = 13; // D
constexpr std::uint8_t kSetSpeed = 15;     // F
constexpr std::uint8_t kLastSpeed = 31;    // larger F parameters would set the BPM; ignored

// Speed: a later channel overrides an earlier one; the speed holds for the rest of the song.
void ScanSpeed(Run& run) {
    for (const RowCell& cell : run.engine.walker.rowBuffer) {
        if (cell.effect == kSetSpeed && cell.param <= kLastSpeed) {
            run.module.song.tempo = cell.param;
        }
    }
}

// Pattern break: the next pattern begins at the parameter as stored (not read
// as decimal), and this row becomes the pattern's last.
void ScanBreak(Run& run, std::uint8_t lastRow) {
    WalkerState& w = run.engine.walker;
    for (const RowCell& cell : w.rowBuffer) {
        if (cell.effect == kPatternBreak) {
            w.nextRowStart = cell.param;
            w.row = lastRow;
        }
    }
}

void PlayTick(Run& run) {
    WalkerState& w = run.engine.walker;
    const std::uint8_t drumChannel = run.settings.xmDrumChannel;
    for (std::uint8_t channel = 0; channel < 4; ++channel) {
        if (channel == drumChannel) {
            continue;
        }
        const RowCell& cell = w.rowBuffer[channel];
        BeginVoiceTurn(run);
        if (w.tick == 0) {
            ProcessFirstTick(run, channel, cell);
        } else {
            ProcessLaterTick(run, channel, cell);
        }
        ApplyArpeggio(run, channel, cell, w.tick);
        ComposeVoice(run, channel);
    }
    ComposeFrame(run, w.tick == 0, w.rowBuffer[drumChannel]);
    // The FrameStore holds a fixed number of frames; later ones are counted, not stored.
    if (w.frameCounter < static_cast<std::int32_t>(storage::kFrameStoreFrames)) {
        storage::StoreFrame(run, w.frameCounter, run.engine.composer.frame, run.stores.frameStore);
        run.engine.storedFrames = w.frameCounter + 1;
    }
    ++w.frameCounter;
}

} // namespace

void ReplaySong(Run& run) {
    WalkerState& w = run.engine.walker;
    const xm::SongInfo& song = run.module.song;
    for (ChannelState& ch : run.engine.channels) {
        ch.envelopeOn = false;
    }
    // Loop limits are 8-bit: a song length of 0 plays all 256 positions, a
    // row count of 0 gives 256 rows, a tempo of 0 gives 256 ticks.
    const auto lastPosition = static_cast<std::uint8_t>(song.songLength - 1);
    for (int position = 0; position <= lastPosition; ++position) {
        w.position = static_cast<std::uint8_t>(position);
        w.pattern = song.orderTable[w.position];
        if (w.position == song.restartPosition) {
            run.ymHeader.loopFrame = ym::SwapBytes32(static_cast<std::uint32_t>(w.frameCounter));
        }
        const auto lastRow = static_cast<std::uint8_t>(run.module.patterns[w.pattern].rowCount - 1);
        const auto startRow = static_cast<std::uint8_t>(w.nextRowStart & 0xFF);
        if (startRow > lastRow) {
            continue; // this position plays nothing; nextRowStart carries on
        }
        for (w.row = startRow;; ++w.row) {
            storage::FetchRow(run, w.pattern, w.row, w.rowBuffer);
            w.nextRowStart = 0;
            ScanSpeed(run);
            const auto lastTick = static_cast<std::uint8_t>(run.module.song.tempo - 1);
            for (int tick = 0; tick <= lastTick; ++tick) {
                w.tick = static_cast<std::uint8_t>(tick);
                run.engine.composer.voiceIndex = 0;
                ScanBreak(run, lastRow);
                PlayTick(run);
            }
            if (w.row == lastRow) {
                break; // also the row of a pattern break, once all its ticks are played
            }
        }
    }
}

} // namespace kovax::engine
