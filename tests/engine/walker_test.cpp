#include "engine_fixture.h"

#include <functional>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

RowCell Effect(std::uint8_t effect, std::uint8_t param) {
    return RowCell{0, 0, 0, effect, param};
}

TEST(ReplaySong, FrameCountsAndLoopFrames) {
    struct Case {
        const char* what;
        std::function<void(EngineRun&)> song;
        std::int32_t frames;
        std::uint32_t loopFrame;
    } cases[] = {
        {"one 64-row position at tempo 6", [](EngineRun&) {}, 384, 0},
        {"two positions",
         [](EngineRun& t) {
             t.Order({0, 0});
         },
         768, 0},
        {"song length 0 plays 256 positions",
         [](EngineRun& t) {
             t.Rows(0, 1);
             t->module.song.songLength = 0;
             t->module.song.tempo = 1;
         },
         256, 0},
        {"tempo 0 gives 256 ticks",
         [](EngineRun& t) {
             t.Rows(0, 1);
             t->module.song.tempo = 0;
         },
         256, 0},
        {"F00 gives 256 ticks", [](EngineRun& t) { t.Rows(0, 1), t.Cell(0, 0, 1, Effect(15, 0)); },
         256, 0},
        {"F20 changes nothing",
         [](EngineRun& t) { t.Rows(0, 2), t.Cell(0, 0, 0, Effect(15, 0x20)); }, 12, 0},
        {"F03 then F05 in the same row: the later channel wins from this row on",
         [](EngineRun& t) {
             t.Rows(0, 2);
             t.Cell(0, 0, 0, Effect(15, 3));
             t.Cell(0, 0, 2, Effect(15, 5));
         },
         10, 0},
        {"D10 on the last row: the next position begins at row 16",
         [](EngineRun& t) {
             t.Order({0, 1});
             t.Rows(1, 64);
             t.Cell(0, 63, 0, Effect(13, 0x10));
         },
         384 + 48 * 6, 0},
        {"D28 skips a 32-row position; the loop lands on the next that plays",
         [](EngineRun& t) {
             t.Order({0, 1, 2});
             t.Rows(1, 32);
             t.Rows(2, 64);
             t.Cell(0, 0, 0, Effect(13, 40));
             t->module.song.restartPosition = 1;
         },
         6 + 24 * 6, 6},
        {"a break on the last position only ends it",
         [](EngineRun& t) { t.Cell(0, 0, 1, Effect(13, 0)); }, 6, 0},
        {"break and speed in one row: all ticks at the new speed, then the break row",
         [](EngineRun& t) {
             t.Order({0, 0});
             t.Cell(0, 0, 1, Effect(13, 5));
             t.Cell(0, 0, 0, Effect(15, 3));
         },
         3 + 59 * 3, 0},
        {"a break in the drum channel",
         [](EngineRun& t) {
             t.Order({0, 1});
             t.Rows(1, 64);
             t.Cell(0, 0, 3, Effect(13, 0));
         },
         6 + 384, 0},
        {"restart position 1 loops to the first frame of position 1",
         [](EngineRun& t) {
             t.Order({0, 0, 0});
             t->module.song.restartPosition = 1;
         },
         3 * 384, 384},
        {"a restart position beyond the song keeps loop frame 0",
         [](EngineRun& t) {
             t.Order({0, 0});
             t->module.song.restartPosition = 2;
         },
         768, 0},
        {"a pattern the file does not hold plays 256 empty rows",
         [](EngineRun& t) {
             t.Order({0, 7});
             t->module.song.tempo = 1;
         },
         64 + 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRun t;
        c.song(t);
        auto frames = t.Replay();
        EXPECT_EQ(t.FrameCounter(), c.frames);
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(c.frames));
        EXPECT_EQ(t.LoopFrame(), c.loopFrame);
    }
}

TEST(ReplaySong, PatternBreakParameterIsNotDecimal) {
    EngineRun t;
    t.Order({0, 1});
    t.Rows(1, 20);
    t->module.song.tempo = 1;
    t.Cell(0, 0, 0, Effect(13, 0x10)); // D10: row 16, not row 10
    t.Cell(1, 16, 0, RowCell{49, 0, 0x50, 0, 0});
    auto frames = t.Replay();
    ASSERT_EQ(frames.size(), 1u + 4u);
    EXPECT_EQ(frames[1][0], 225); // the note of row 16 sounds in the first frame of position 1
}

TEST(ReplaySong, FramesBeyondTheFrameStoreAreCountedNotStored) {
    EngineRun t;
    t.Rows(0, 256);
    t->module.song.songLength = 0; // 256 positions x 256 rows x 6 ticks
    t.Replay();
    EXPECT_EQ(t.FrameCounter(), 256 * 256 * 6);
    EXPECT_EQ(t->engine.storedFrames, 131072);
}

TEST(ReplaySong, StateRunsOnAcrossPositions) {
    EngineRun t;
    t.Order({0, 1});
    t.Rows(0, 1);
    t.Rows(1, 1);
    t->module.song.tempo = 2;
    t.Cell(0, 0, 0, RowCell{49, 0, 0x40, 0, 0});
    t.Cell(1, 0, 0, RowCell{0, 0, 0, 2, 1}); // a slide continues from the earlier note
    auto frames = t.Replay();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2][0], 225);
    EXPECT_EQ(frames[3][0], 226);
    EXPECT_EQ(frames[3][8], 12);
}

} // namespace
} // namespace kovax::engine::test
