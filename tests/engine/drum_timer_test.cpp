#include "engine/drum_timer.h"
#include "engine/tables.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace kovax::engine {
namespace {

// The timer setting as the caller holds it across digidrum starts.
struct TimerSetting {
    std::int32_t controlValue = 0; // MC68901 control value, 0 before the first start
    std::int32_t count = 0;        // MC68901 timer count, 0 before the first start
};

TimerSetting Search(std::int32_t wanted, TimerSetting before = {}) {
    FindDrumTimer(wanted, before.controlValue, before.count);
    return before;
}

std::int32_t TimerRate(const TimerSetting& s) {
    return MfpClock / MfpPrescalers[static_cast<std::size_t>(s.controlValue)] / s.count;
}

TEST(DrumTimer, NotesToTimerSettings) {
    struct Case {
        std::uint8_t note;
        std::int32_t noteRate;
        std::int32_t wanted;
        std::int32_t controlValue;
        std::int32_t count;
        std::int32_t timerRate;
    };
    const Case cases[] = {
        {1, 2090, 522, 1, 255, 2409},       {25, 8363, 2090, 1, 255, 2409},
        {28, 9942, 2485, 1, 247, 2487},     {37, 16726, 4181, 1, 146, 4208},
        {49, 33452, 8363, 1, 73, 8416},     {61, 66904, 16726, 1, 36, 17066},
        {73, 133808, 33452, 1, 18, 34133},  {85, 270140, 67535, 1, 9, 68266},
        {96, 511337, 127834, 1, 4, 153600}, {97, 550671, 137667, 1, 4, 153600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int{c.note});
        const std::int32_t rate = DrumNoteRate(c.note);
        EXPECT_EQ(rate, c.noteRate);
        EXPECT_EQ(rate / 4, c.wanted);
        const TimerSetting found = Search(rate / 4);
        EXPECT_EQ(found.controlValue, c.controlValue);
        ASSERT_EQ(found.count, c.count);
        EXPECT_EQ(TimerRate(found), c.timerRate);
    }
}

TEST(DrumNoteRate, RisesAcrossOctaveBoundaries) {
    // Entry 0 of the Amiga periods is the B just below the C of entry 1.
    EXPECT_EQ(DrumNoteRate(11) / 4, 932);
    EXPECT_EQ(DrumNoteRate(12) / 4, 986);
    EXPECT_EQ(DrumNoteRate(13) / 4, 1045);
    // Every note of a well-formed module (up to key-off, 97) plays faster than
    // the one below; higher up the shifted period runs short and neighbours may tie.
    for (unsigned note = 1; note <= 153; ++note) {
        const std::int32_t below = DrumNoteRate(static_cast<std::uint8_t>(note - 1));
        const std::int32_t here = DrumNoteRate(static_cast<std::uint8_t>(note));
        if (note <= 97) {
            EXPECT_GT(here, below) << "note " << note;
        } else {
            EXPECT_GE(here, below) << "note " << note;
        }
    }
}

TEST(DrumNoteRate, DamagedNotesGiveZero) {
    EXPECT_GT(DrumNoteRate(153), 0);
    for (unsigned note = 154; note <= 255; ++note) {
        EXPECT_EQ(DrumNoteRate(static_cast<std::uint8_t>(note)), 0) << "note " << note;
    }
}

TEST(DrumTimer, WantedRateEdges) {
    struct Case {
        std::int32_t wanted;
        std::int32_t count;
    };
    const Case cases[] = {
        {2409, 255}, {2410, 254}, {2419, 253}, {614400, 1}, // around the slowest and fastest
        {48, 255},   {47, 1},     {0, 1},                   // below what the walk can reach
    };
    // A setting left by an earlier digidrum must be replaced in full.
    const TimerSetting earlier{3, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wanted " << c.wanted);
        const TimerSetting found = Search(c.wanted, earlier);
        EXPECT_EQ(found.controlValue, 1);
        EXPECT_EQ(found.count, c.count);
    }
    EXPECT_EQ(TimerRate(Search(2410)), 2418);
}

TEST(DrumTimer, TakesTheSlowestDivisorFourCountNotSlowerThanWanted) {
    for (std::int32_t c = 1; c <= 255; ++c) {
        SCOPED_TRACE(testing::Message() << "count " << c);
        const std::int32_t exactRate = MfpClock / c / 4;
        const TimerSetting atRate = Search(exactRate);
        EXPECT_EQ(atRate.controlValue, 1);
        EXPECT_EQ(atRate.count, c);
        if (c > 1) {
            EXPECT_EQ(Search(exactRate + 1).count, c - 1);
        }
    }
}

TEST(DrumTimer, NothingFoundKeepsTheSetting) {
    const TimerSetting earlier{1, 73};
    for (const std::int32_t wanted : {614401, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(testing::Message() << "wanted " << wanted);
        const TimerSetting first = Search(wanted);
        EXPECT_EQ(first.controlValue, 0);
        EXPECT_EQ(first.count, 0);
        const TimerSetting later = Search(wanted, earlier);
        EXPECT_EQ(later.controlValue, earlier.controlValue);
        EXPECT_EQ(later.count, earlier.count);
    }
    // Notes 123 to 153 want more than the fastest setting; 122 is still reachable.
    EXPECT_EQ(Search(DrumNoteRate(122) / 4).count, 1);
    for (unsigned note = 123; note <= 153; ++note) {
        const TimerSetting kept =
            Search(DrumNoteRate(static_cast<std::uint8_t>(note)) / 4, earlier);
        EXPECT_EQ(kept.count, earlier.count) << "note " << note;
        EXPECT_EQ(kept.controlValue, earlier.controlValue) << "note " << note;
    }
}

TEST(MfpPrescalers, OnlyControlValueOneCanPassTheSearch) {
    // For every count the candidate falls from each control value to the next,
    // so a candidate above p - 1's can never follow it; the slowest is 48 Hz.
    for (std::int32_t c = 1; c <= 255; ++c) {
        const std::int32_t base = MfpClock / c;
        for (std::size_t p = 2; p < MfpPrescalers.size(); ++p) {
            EXPECT_LT(base / MfpPrescalers[p], base / MfpPrescalers[p - 1])
                << "count " << c << ", control value " << p;
        }
    }
    EXPECT_EQ(MfpClock / 255 / MfpPrescalers.back(), 48);
    EXPECT_EQ(MfpPrescalers.front(), 0); // control value 0 stops the timer
}

// The memo against the full search, which stays the reference, over every
// wanted rate a search can be asked for and the first one beyond. Each rate
// is met twice: first when the memo searches it, then when it remembers it,
// from settings that differ both times, so that a rate that finds nothing
// must keep whatever setting the caller holds.
TEST(DrumTimerMemo, GivesWhatTheFullSearchGivesForEveryRate) {
    constexpr std::int32_t kLastRate = 614401;
    DrumTimerMemo memo;
    const TimerSetting before[2] = {{3, 9}, {0, 0}};
    std::int32_t mismatches = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t wanted = 0; wanted <= kLastRate; ++wanted) {
            const TimerSetting reference = Search(wanted, before[pass]);
            TimerSetting remembered = before[pass];
            memo.Find(wanted, remembered.controlValue, remembered.count);
            if (remembered.controlValue != reference.controlValue ||
                remembered.count != reference.count) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << "rate " << wanted << " pass " << pass << ": memo "
                                  << remembered.controlValue << "/" << remembered.count
                                  << ", search " << reference.controlValue << "/"
                                  << reference.count;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace kovax::engine
