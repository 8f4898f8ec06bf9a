#include "ym/ym.h"

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

TEST(YmHeader, SwapBytesGivesTheFileOrder) {
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes16(0x1122), 0x2211);
    EXPECT_EQ(SwapBytes32(SwapBytes32(2000000)), 2000000u);
}

TEST(YmHeader, DefaultsAndAWorkedHeader) {
    YmHeader h;
    SetYmHeaderDefaults(h);
    const std::array<std::uint8_t, 34> defaults = {
        'Y', 'M', '5', '!', 'L', 'e',  'O',  'n',  'A',  'r', 'D', '!', 0, 0, 0, 0, 0,
        0,   0,   1,   0,   0,   0x00, 0x1E, 0x84, 0x80, 0,   50,  0,   0, 0, 0, 0, 0};
    EXPECT_EQ(YmHeaderBytes(h), defaults);

    // 3000 frames at 125 BPM, the restart position at frame 192, two digidrums.
    h.frameCount = SwapBytes32(3000);
    h.drumCount = SwapBytes16(2);
    h.frameRate = SwapBytes16(50);
    h.loopFrame = SwapBytes32(192);
    const std::array<std::uint8_t, 34> worked = {
        'Y',  'M',  '5',  '!',  'L',  'e',  'O',  'n',  'A',  'r',  'D',  '!',
        0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x1E,
        0x84, 0x80, 0x00, 0x32, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00};
    EXPECT_EQ(YmHeaderBytes(h), worked);
}

} // namespace
} // namespace kovax::ym
