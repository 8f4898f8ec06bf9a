#include "engine_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

RowCell Effect(std::uint8_t effect, std::uint8_t param) {
    return RowCell{0, 0, 0, effect, param};
}

TEST(ReplaySong, FrameCountsAndLoopFrames) {
    struct Case {
        const char* what;                      // the song, in words
        std::function<void(EngineSong&)> song; // makes it from the fixture's defaults
        std::int32_t frames;                   // frames it lasts, all stored
        std::uint32_t loopFrame;               // first frame of the restart position
    } cases[] = {
        {"one 64-row position at tempo 6", [](EngineSong&) {}, 384, 0},
        {"two positions",
         [](EngineSong& t) {
             t.Order({0, 0});
         },
         768, 0},
        {"song length 0 plays 256 positions",
         [](EngineSong& t) {
             t.Rows(0, 1);
             t.module.song.songLength = 0;
             t.module.song.tempo = 1;
         },
         256, 0},
        {"tempo 0 gives 256 ticks",
         [](EngineSong& t) {
             t.Rows(0, 1);
             t.module.song.tempo = 0;
         },
         256, 0},
        {"a stored row count of 0 plays 64 empty rows",
         [](EngineSong& t) {
             t.Rows(0, 0);
             t.module.song.tempo = 1;
         },
         64, 0},
        {"a stored row count of 1 plays one row",
         [](EngineSong& t) {
             t.Rows(0, 1);
             t.module.song.tempo = 1;
         },
         1, 0},
        {"256 stored rows play 256 rows",
         [](EngineSong& t) {
             t.Rows(0, 256);
             t.module.song.tempo = 1;
         },
         256, 0},
        {"F00 gives 256 ticks",
         [](EngineSong& t) {
             t.Rows(0, 1);
             t.Cell(0, 0, 1, Effect(kSetSpeed, 0));
         },
         256, 0},
        {"F01 gives one tick",
         [](EngineSong& t) {
             t.Rows(0, 2);
             t.Cell(0, 0, 1, Effect(kSetSpeed, 1));
         },
         2, 0},
        {"F1F gives 31 ticks",
         [](EngineSong& t) {
             t.Rows(0, 2);
             t.Cell(0, 0, 0, Effect(kSetSpeed, 0x1F));
         },
         62, 0},
        {"F20 changes nothing",
         [](EngineSong& t) {
             t.Rows(0, 2);
             t.Cell(0, 0, 0, Effect(kSetSpeed, 0x20));
         },
         12, 0},
        {"F03 then F05 in the same row: the later channel wins from this row on",
         [](EngineSong& t) {
             t.Rows(0, 2);
             t.Cell(0, 0, 0, Effect(kSetSpeed, 3));
             t.Cell(0, 0, 2, Effect(kSetSpeed, 5));
         },
         10, 0},
        {"D10 on the last row: the next position begins at row 16",
         [](EngineSong& t) {
             t.Order({0, 1});
             t.Rows(1, 64);
             t.Cell(0, 63, 0, Effect(kPatternBreak, 0x10));
         },
         384 + 48 * 6, 0},
        {"D28 skips a 32-row position; the loop lands on the next that plays",
         [](EngineSong& t) {
             t.Order({0, 1, 2});
             t.Rows(1, 32);
             t.Rows(2, 64);
             t.Cell(0, 0, 0, Effect(kPatternBreak, 40));
             t.module.song.restartPosition = 1;
         },
         6 + 24 * 6, 6},
        {"a break on the last position only ends it",
         [](EngineSong& t) { t.Cell(0, 0, 1, Effect(kPatternBreak, 0)); }, 6, 0},
        {"break and speed in one row: all ticks at the new speed, then the break row",
         [](EngineSong& t) {
             t.Order({0, 0});
             t.Cell(0, 0, 1, Effect(kPatternBreak, 5));
             t.Cell(0, 0, 0, Effect(kSetSpeed, 3));
         },
         3 + 59 * 3, 0},
        {"a break in the drum channel",
         [](EngineSong& t) {
             t.Order({0, 1});
             t.Rows(1, 64);
             t.Cell(0, 0, 3, Effect(kPatternBreak, 0));
         },
         6 + 384, 0},
        {"restart position 1 loops to the first frame of position 1",
         [](EngineSong& t) {
             t.Order({0, 0, 0});
             t.module.song.restartPosition = 1;
         },
         3 * 384, 384},
        {"a restart position beyond the song keeps loop frame 0",
         [](EngineSong& t) {
             t.Order({0, 0});
             t.module.song.restartPosition = 2;
         },
         768, 0},
        {"a pattern the file does not hold plays 64 empty rows",
         [](EngineSong& t) {
             t.Order({0, 7});
             t.module.song.tempo = 1;
         },
         64 + 64, 0},
        {"the pattern count's last pattern is held, the next one is not",
         [](EngineSong& t) {
             t.Rows(1, 3);
             t.Order({1, 2});
             t.module.song.tempo = 1;
         },
         3 + 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSong t;
        c.song(t);
        const Replayed r = t.Replay();
        EXPECT_EQ(r.result.frameCount, c.frames);
        EXPECT_EQ(r.result.storedFrames, c.frames);
        EXPECT_EQ(r.result.loopFrame, c.loopFrame);
        // No cell of these songs sounds a voice.
        EXPECT_TRUE(
            SameFrames(r.frames, Repeated(QuietFrame(), static_cast<std::size_t>(c.frames))));
    }
}

TEST(ReplaySong, FrameRateIsBpmTimesTwoOverFiveIn16Bits) {
    struct Case {
        std::uint16_t bpm;
        std::uint16_t rate;
    } cases[] = {
        {125, 50},      {150, 60},  {32, 12},       {255, 102},
        {0, 0},         {1, 0},     {2, 0},         {3, 1}, // the division rounds down
        {32767, 13106}, {32768, 0},                         // BPM x 2 wraps to 0 in 16 bits
        {32770, 0},     {32771, 1}, {65535, 13106},
    };
    for (const Case& c : cases) {
        EngineSong t;
        t.Rows(0, 1);
        t.module.song.bpm = c.bpm;
        EXPECT_EQ(t.Replay().result.frameRate, c.rate) << "BPM " << c.bpm;
    }
}

TEST(ReplaySong, PatternBreakParameterIsNotDecimal) {
    EngineSong t;
    t.Order({0, 1});
    t.Rows(1, 20);
    t.module.song.tempo = 1;
    t.Cell(0, 0, 0, Effect(kPatternBreak, 0x10)); // D10: row 16, not row 10
    t.Cell(1, 16, 0, RowCell{49, 0, 0x50, 0, 0});
    // Position 0 plays its break row; position 1 rows 16 to 19, the note first.
    EXPECT_TRUE(SameFrames(t.Frames(), Joined({{QuietFrame()}, Repeated(VoiceA(225, 15), 4)})));
}

TEST(ReplaySong, ABreakNamesTheStartOfTheNextPositionOnly) {
    // Order 0, 1, 1 at tempo 1: position 0 breaks to row 16 of position 1,
    // which plays rows 16 to 19; position 2 begins at row 0 again.
    EngineSong t;
    t.Order({0, 1, 1});
    t.Rows(1, 20);
    t.module.song.tempo = 1;
    t.Cell(0, 0, 0, Effect(kPatternBreak, 0x10));
    EXPECT_EQ(t.Replay().result.frameCount, 1 + 4 + 20);
}

// Counts the frames it hears of and keeps the number of the last.
struct FrameCounter : ReplayObserver {
    std::int32_t calls = 0;      // frames heard of
    std::int32_t lastFrame = -1; // number of the last, -1 before the first
    void FrameStored(std::int32_t frame, const PlayPlace&, const RegisterFrame&) override {
        ++calls;
        lastFrame = frame;
    }
};

TEST(ReplaySong, FramesBeyondTheFrameStoreAreCountedNotStored) {
    EngineSong t;
    t.Rows(0, 256);
    t.module.song.songLength = 0; // 256 positions x 256 rows x 6 ticks
    t.Cell(0, 0, 0, RowCell{49, 0, 0x50, 0, 0});
    FrameCounter counter;
    const Replayed r = t.Replay(&counter);
    EXPECT_EQ(r.result.frameCount, 256 * 256 * 6);
    EXPECT_EQ(r.result.storedFrames, 131072);
    EXPECT_EQ(counter.calls, 131072);
    EXPECT_EQ(counter.lastFrame, 131071);
    EXPECT_TRUE(SameFrames(r.frames, Repeated(VoiceA(225, 15), 131072)));
}

// Keeps the place and frame number of every frame it hears of.
struct PlaceRecorder : ReplayObserver {
    std::vector<std::string> heard; // "frame: position pattern row tick R0 value", in order
    void FrameStored(std::int32_t frame, const PlayPlace& place,
                     const RegisterFrame& registers) override {
        heard.push_back(std::to_string(frame) + ": " + std::to_string(place.position) + " " +
                        std::to_string(place.pattern) + " " + std::to_string(place.row) + " " +
                        std::to_string(place.tick) + " R0 " + std::to_string(registers[0]));
    }
};

TEST(ReplaySong, TheObserverHearsEachStoredFrameWithItsPlace) {
    EngineSong t;
    t.Order({0, 5});
    t.Rows(0, 2);
    t.Rows(5, 3);
    t.module.song.tempo = 2;
    t.Cell(0, 0, 2, Effect(kPatternBreak, 1)); // position 1 begins at row 1
    t.Cell(5, 2, 0, RowCell{49, 0, 0, 0, 0});
    PlaceRecorder recorder;
    t.Replay(&recorder);
    // frame: position, pattern, row, tick, and R0 of the frame stored
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{
                                  "0: 0 0 0 0 R0 0",
                                  "1: 0 0 0 1 R0 0",
                                  "2: 1 5 1 0 R0 0",
                                  "3: 1 5 1 1 R0 0",
                                  "4: 1 5 2 0 R0 225",
                                  "5: 1 5 2 1 R0 225",
                              }));
}

TEST(ReplaySong, LaterTicksRepeatTheirFrameOnlyWhileNothingActs) {
    // Tempo 4. Row 0: notes 49 (period 225) on voice A and 61 (period 112) on
    // voice B at full volume, envelope shape 0Ah from voice C and digidrum 2
    // (slot 3) on voice A, which show on tick 0 only; nothing acts later.
    // Row 1: voice B's volume column slides down 4 on every later tick.
    // Row 2: voice A slides up by 8 on every later tick (portamento up).
    // Row 3: nothing acts, and its frames keep what rows 1 and 2 left.
    EngineSong t;
    t.Instrument(3, 64, 3);
    t.settings.useDigidrums = true;
    t.Rows(0, 4);
    t.module.song.tempo = 4;
    t.Cell(0, 0, 0, RowCell{49, 0, 0x50, 0, 0});
    t.Cell(0, 0, 1, RowCell{61, 0, 0x50, 0, 0});
    t.Cell(0, 0, 2, Effect(kChipSwitch, 0x0A));
    t.Cell(0, 0, 3, RowCell{49, 3, 0, 0, 0});
    t.Cell(0, 1, 1, RowCell{0, 0, 0x64, 0, 0});
    t.Cell(0, 2, 0, Effect(kPortaUp, 8));
    const std::vector<RegisterFrame> expected = {
        //     R0 R1 R2 R3 R4 R5 R6 R7 R8 R9 10 11 12 13 14 15
        Frame("E1 00 70 10 00 F0 00 38 22 0F 00 F0 00 0A 00 49"), // row 0: the drum starts
        Frame("E1 00 70 00 00 F0 00 38 2F 0F 00 F0 00 FF 00 49"),
        Frame("E1 00 70 00 00 F0 00 38 2F 0F 00 F0 00 FF 00 49"),
        Frame("E1 00 70 00 00 F0 00 38 2F 0F 00 F0 00 FF 00 49"),
        Frame("E1 00 70 00 00 F0 00 38 2F 0F 00 F0 00 FF 00 49"), // row 1: volume 64
        Frame("E1 00 70 00 00 F0 00 38 2F 0F 00 F0 00 FF 00 49"), // 60
        Frame("E1 00 70 00 00 F0 00 38 2F 0E 00 F0 00 FF 00 49"), // 56
        Frame("E1 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // 52
        Frame("E1 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // row 2: period 225
        Frame("D9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // 217
        Frame("D1 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // 209
        Frame("C9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // 201
        Frame("C9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"), // row 3
        Frame("C9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"),
        Frame("C9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"),
        Frame("C9 00 70 00 00 F0 00 38 2F 0D 00 F0 00 FF 00 49"),
    };
    EXPECT_TRUE(SameFrames(t.Frames(), expected));
}

TEST(ReplaySong, StateRunsOnAcrossPositions) {
    EngineSong t;
    t.Order({0, 1});
    t.Rows(0, 1);
    t.Rows(1, 1);
    t.module.song.tempo = 2;
    t.Cell(0, 0, 0, RowCell{49, 0, 0x40, 0, 0});
    t.Cell(1, 0, 0, RowCell{0, 0, 0, 2, 1}); // a slide continues from the earlier note
    EXPECT_TRUE(SameFrames(t.Frames(), VoiceAFrames({225, 225, 225, 226}, {12})));
}

} // namespace
} // namespace kovax::engine::test
