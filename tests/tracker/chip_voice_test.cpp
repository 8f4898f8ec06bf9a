// The chip's side of a tracker channel: tone and noise periods, the volume curve.
#include "tracker/chip_voice.h"

#include <limits>

#include <gtest/gtest.h>

namespace kovax::tracker {
namespace {

TEST(ChipVoice, TonePeriodsRoundAndMoveByOctavesIntoRange) {
    struct Case {
        double hz;
        std::uint16_t period;
        std::int32_t octaves;
    } cases[] = {
        {261.34375, 478, 0},          // 125,000 / 261.34 = 478.3
        {440, 284, 0},                // 284.09
        {125000.0 / 4095.4, 4095, 0}, // the lowest tone
        {125000.0 / 4095.6, 2048, 1}, // just below it: an octave up, 2047.8
        {125000.0 / 0.6, 1, 0},       // the highest tone: 0.6 rounds to 1
        {125000.0 / 0.4, 1, -1},      // above it: an octave down, 0.8
        {10, 3125, 2},                // 12,500 periods: 6,250, then 3,125
        {0, 0, 0},
        {-5, 0, 0},
        // 16 octaves out is the farthest a pitch moves: 125,000 / 4095 / 2^16
        // Hz rounds to 4095 after 16 moves; half that is no tone.
        {125000.0 / 4095 / 65536, 4095, 16},
        {125000.0 / 4095 / 131072, 0, 0},
        {125000.0 * 65536 / 0.6, 1, -16}, // 0.6 / 2^16 periods: 16 octaves down give 0.6
        {125000.0 * 131072 / 0.6, 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
        {std::numeric_limits<double>::denorm_min(), 0, 0}, // 125,000 over it is infinite
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        const ChipTone tone = ToneOf(c.hz);
        EXPECT_EQ(tone.period, c.period) << c.hz;
        EXPECT_EQ(tone.octaves, c.octaves) << c.hz;
    }
}

TEST(ChipVoice, NoisePeriodsAreTheNearestOf1To31) {
    EXPECT_EQ(NoiseOf(8363), 15);          // 14.95
    EXPECT_EQ(NoiseOf(125000), 1);         // the fastest
    EXPECT_EQ(NoiseOf(250000), 1);         // faster still: the fastest there is
    EXPECT_EQ(NoiseOf(125000.0 / 31), 31); // the slowest
    EXPECT_EQ(NoiseOf(1000), 31);          // slower still
    EXPECT_EQ(NoiseOf(125000.0 / 30.4), 30);
    EXPECT_EQ(NoiseOf(0), 31);
}

TEST(ChipVoice, VolumeIsFifteenPlusTwiceTheLogOfItsShare) {
    EXPECT_EQ(ChipVolumeOf(0), 0);
    EXPECT_EQ(ChipVolumeOf(64), 15);
    EXPECT_EQ(ChipVolumeOf(255), 15); // louder than full is full
    EXPECT_EQ(ChipVolumeOf(32), 13);
    EXPECT_EQ(ChipVolumeOf(1), 3);   // 15 - 2 x 6
    EXPECT_EQ(ChipVolumeOf(45), 14); // 13.98
    EXPECT_EQ(ChipVolumeOf(46), 14); // 14.05
    EXPECT_EQ(ChipVolumeOf(22), 12); // 11.92: rounds up
    EXPECT_EQ(ChipVolumeOf(21), 12); // 11.78
}

} // namespace
} // namespace kovax::tracker
