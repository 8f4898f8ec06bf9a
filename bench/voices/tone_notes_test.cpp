// The voices benchmark's own clock: frames taken from the ticks that hold
// their times, a frame on a tick's edge in the tick that starts there.
#include "support/tracker_modules.h"
#include "tone_notes.h"

#include <gtest/gtest.h>

namespace kovax::bench {
namespace {

using namespace kovax::xmbuild;

// 16 rows at speed 6 of `bpm`, C-4 of the 32-frame square on row 1 (tick 6).
std::vector<std::uint8_t> Song(std::uint16_t bpm) {
    XmModule m = test::TrackerXm(16, 6, 4);
    m.bpm = bpm;
    m.patterns[0].Set(1, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    return BuildXm(m);
}

// C-4 plays the square at 8,363 Hz: 8363 / 32 Hz, period round(125,000 x 32 / 8363) = 478.
constexpr std::uint16_t kC4Period = 478;

TEST(ToneNotes, FramesFollowTheTicksOfTheirTimes) {
    struct Case {
        std::uint16_t bpm;
        std::size_t frames;    // 96 ticks of 125 / bpm frames
        std::size_t noteFrame; // the first frame at or after tick 6
    };
    // At 150 BPM tick 6 starts at frame 5 exactly; at 160 BPM at 4.6875.
    for (const Case c : {Case{125, 96, 6}, Case{150, 80, 5}, Case{160, 75, 5}}) {
        SCOPED_TRACE(c.bpm);
        const std::optional<TrackerTones> tones = PlayToneNotes(Song(c.bpm), 50);
        ASSERT_TRUE(tones);
        EXPECT_EQ(tones->channels, 4);
        ASSERT_EQ(tones->frames.size(), c.frames);
        EXPECT_TRUE(tones->frames[c.noteFrame - 1].empty());
        for (std::size_t n = c.noteFrame; n < c.frames; ++n) {
            ASSERT_EQ(tones->frames[n].size(), 1u) << "frame " << n;
            EXPECT_EQ(tones->frames[n][0].channel, 0);
            EXPECT_EQ(tones->frames[n][0].period, kC4Period);
        }
    }
}

TEST(ToneNotes, BytesThatAreNoModuleGiveNothing) {
    const std::vector<std::uint8_t> junk(600, 0x55);
    EXPECT_FALSE(PlayToneNotes(junk, 50));
}

} // namespace
} // namespace kovax::bench
