// A run record prepared for the engine without a module file: the stores are
// obtained, the song header and pattern row counts are set directly, and cells
// go straight into the PatternStore.
#pragma once

#include "engine/engine.h"
#include "support/test_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {

using storage::RegisterFrame;
using storage::RowCell;

struct EngineRun : kovax::test::TestRun {
    EngineRun() {
        EXPECT_TRUE(storage::AllocateModuleStores(*run));
        run->stores.frameStore = storage::XmsAllocate(*run, storage::kFrameStoreKb);
        EXPECT_NE(run->stores.frameStore, 0);
        ym::SetYmHeaderDefaults(run->ymHeader);
        xm::SongInfo& song = run->module.song;
        song.tempo = 6;
        song.bpm = 125;
        song.songLength = 1;
        song.channelCount = 4;
        song.instrumentCount = 0;
        run->settings.xmDrumChannel = 3;
        run->module.nextFreeSlot = 1;
        Rows(0, 64);
    }

    void Rows(std::uint8_t pattern, std::uint16_t rows) {
        run->module.patterns[pattern].rowCount = rows;
    }

    void Order(std::vector<std::uint8_t> patterns) {
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            run->module.song.orderTable[i] = patterns[i];
        }
        run->module.song.songLength = static_cast<std::uint16_t>(patterns.size());
    }

    void Cell(std::uint8_t pattern, std::uint8_t row, std::uint8_t channel, RowCell cell) {
        storage::StoreCell(*run, pattern, row, channel, cell);
    }

    // An instrument whose first sample has `volume`, in digidrum slot `slot` (0: none).
    void Instrument(std::uint8_t n, std::uint8_t volume, std::uint8_t slot) {
        auto& m = run->module;
        m.song.instrumentCount = std::max<std::uint16_t>(m.song.instrumentCount, n);
        m.instrumentHasSample[n] = true;
        m.instrumentVolume[n] = volume;
        m.instrumentSlotMap[n] = slot;
        if (slot != 0) {
            m.slots[slot].volume = volume;
            m.nextFreeSlot = std::max<std::uint16_t>(m.nextFreeSlot, slot + 1);
        }
    }

    // Replays the song and gives every stored frame.
    std::vector<RegisterFrame> Replay() {
        ReplaySong(*run);
        std::vector<RegisterFrame> frames(static_cast<std::size_t>(run->engine.storedFrames));
        for (std::size_t n = 0; n < frames.size(); ++n) {
            storage::LoadFrame(*run, static_cast<std::int32_t>(n), frames[n],
                               run->stores.frameStore);
        }
        return frames;
    }

    std::int32_t FrameCounter() const { return run->engine.walker.frameCounter; }
    std::uint32_t LoopFrame() const { return ym::SwapBytes32(run->ymHeader.loopFrame); }
};

inline std::string FrameText(const RegisterFrame& f) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : f) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    return text;
}

// Compares frames and names the first frame and register that differ.
inline ::testing::AssertionResult SameFrames(const std::vector<RegisterFrame>& actual,
                                             const std::vector<RegisterFrame>& expected) {
    for (std::size_t n = 0; n < std::min(actual.size(), expected.size()); ++n) {
        for (std::size_t r = 0; r < 16; ++r) {
            if (actual[n][r] != expected[n][r]) {
                return ::testing::AssertionFailure()
                       << "frame " << n << " R" << r << ": got " << FrameText(actual[n]) << " want "
                       << FrameText(expected[n]);
            }
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " frames, want " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace kovax::engine::test
