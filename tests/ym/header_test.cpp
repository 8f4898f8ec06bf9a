// The YM5 header: its 34 bytes as a player reads them, and the values a
// replayed song gives it.
#include "ym/ym.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

using HeaderBytes = std::array<std::uint8_t, kYmHeaderBytes>;

TEST(SerializeYmHeader, TheDefaultHeader) {
    // clang-format off
    const HeaderBytes expected = {
        'Y', 'M', '5', '!',                     // tag
        'L', 'e', 'O', 'n', 'A', 'r', 'D', '!', // check string
        0, 0, 0, 0,                             // frame count
        0, 0, 0, 1,                             // attributes: register by register
        0, 0,                                   // digidrums
        0, 0x1E, 0x84, 0x80,                    // chip clock, 2 000 000 Hz
        0, 50,                                  // frame rate
        0, 0, 0, 0,                             // loop frame
        0, 0,                                   // extra data size
    };
    // clang-format on
    EXPECT_EQ(SerializeYmHeader(YmHeader{}), expected);
}

TEST(SerializeYmHeader, AWorkedSong) {
    // 3000 frames at 125 BPM, the restart position at frame 192, two digidrums.
    YmHeader h;
    h.frameCount = 3000;
    h.drumCount = 2;
    h.frameRate = 50;
    h.loopFrame = 192;
    const HeaderBytes expected = {'Y',  'M',  '5',  '!',  'L',  'e',  'O',  'n',  'A',
                                  'r',  'D',  '!',  0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00,
                                  0x00, 0x01, 0x00, 0x02, 0x00, 0x1E, 0x84, 0x80, 0x00,
                                  0x32, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00};
    EXPECT_EQ(SerializeYmHeader(h), expected);
}

TEST(SerializeYmHeader, EveryFieldBigEndianInItsPlace) {
    // Distinct bytes in every field show each field's offset, width and byte order.
    const YmHeader h{0x01020304, 0x05060708, 0x090A, 0x0B0C0D0E, 0x0F10, 0x11121314, 0x1516};
    const HeaderBytes expected = {'Y',  'M',  '5',  '!',  'L',  'e',  'O',  'n',  'A',
                                  'r',  'D',  '!',  0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                  0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    EXPECT_EQ(SerializeYmHeader(h), expected);
}

// Digidrum slots 1 .. nextFreeSlot - 1 filled.
DigidrumSlots SlotsUpTo(std::uint16_t nextFreeSlot) {
    DigidrumSlots drums;
    drums.nextFreeSlot = nextFreeSlot;
    return drums;
}

// What a replay at `rate` frames per second gave.
ReplayResult Replayed(std::int32_t frames, std::uint32_t loopFrame = 0, std::uint16_t rate = 50) {
    return ReplayResult{frames, frames, loopFrame, false, rate};
}

TEST(MakeYmHeader, AWorkedSong) {
    YmHeader expected;
    expected.frameCount = 3000;
    expected.drumCount = 2;
    expected.frameRate = 50;
    expected.loopFrame = 192;
    EXPECT_EQ(MakeYmHeader(Replayed(3000, 192), SlotsUpTo(3), true), expected);
}

TEST(MakeYmHeader, TheFrameCountIsTheStoredFrames) {
    // A song cut at the FrameStore's capacity: the file holds what was stored.
    const ReplayResult cut{200000, 131072, 0, false, 50};
    EXPECT_EQ(MakeYmHeader(cut, SlotsUpTo(1), false).frameCount, 131072u);
    // The loop frame is measured against the frames stored, not the song's length.
    EXPECT_EQ(MakeYmHeader({200000, 131072, 131071, true, 50}, SlotsUpTo(1), false).loopFrame,
              131071u);
    EXPECT_EQ(MakeYmHeader({200000, 131072, 131072, true, 50}, SlotsUpTo(1), false).loopFrame, 0u);
}

TEST(MakeYmHeader, TheFrameRateIsTheReplays) {
    for (const std::uint16_t rate : {0, 12, 50, 200, 65535}) {
        EXPECT_EQ(MakeYmHeader(Replayed(10, 0, rate), SlotsUpTo(1), false).frameRate, rate);
    }
}

TEST(MakeYmHeader, DigidrumsCountTheFilledSlotsOnlyWhenOn) {
    struct Case {
        bool useDigidrums;
        std::uint16_t nextFreeSlot;
        std::uint16_t drums;
    } cases[] = {
        {false, 3, 0}, {false, 16, 0}, {true, 1, 0}, {true, 2, 1}, {true, 3, 2}, {true, 16, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeYmHeader(Replayed(10), SlotsUpTo(c.nextFreeSlot), c.useDigidrums).drumCount,
                  c.drums)
            << c.useDigidrums << " " << c.nextFreeSlot;
    }
}

TEST(MakeYmHeader, TheLoopFrameLiesBeforeTheLastFrameOrIsZero) {
    struct Case {
        std::int32_t frames;
        std::uint32_t loop;
        std::uint32_t kept;
    } cases[] = {
        {3000, 0, 0},          {3000, 1, 1},    {3000, 2999, 2999}, // inside the song
        {3000, 3000, 0},       {3000, 3001, 0},                     // at or beyond its end
        {3000, 0xFFFFFFFF, 0}, {1, 0, 0},       {1, 1, 0},          {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeYmHeader(Replayed(c.frames, c.loop), SlotsUpTo(1), false).loopFrame, c.kept)
            << c.frames << " frames, loop " << c.loop;
    }
}

TEST(MakeYmHeader, TheFixedFields) {
    const YmHeader h = MakeYmHeader(Replayed(10, 3), SlotsUpTo(3), true);
    EXPECT_EQ(h.attributes, 1u);
    EXPECT_EQ(h.chipClock, 2000000u);
    EXPECT_EQ(h.extraDataSize, 0);
}

} // namespace
} // namespace kovax::ym
