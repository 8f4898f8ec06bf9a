/*
 * Compares the engine's lookup tables with the formulas they approximate, and with written-out
 * numbers where no formula fixes them. ToneHz and EnvelopeHz turn a stored period back into a
 * frequency, so a few entries can be judged by pitch. The other tests recompute whole tables in
 * double and then floor the result or allow a small tolerance. The tests share no state and can
 * run in any order.
 */
#include "engine/tables.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include <gtest/gtest.h>

namespace kovax::engine {
namespace {

constexpr double ChipClockHz = 2000000.0;         // the clock a YM file states
constexpr std::size_t PitchedEntries = 96;        // entries 0 to 95 carry a tone
constexpr std::size_t ScaledEnvelopeEntries = 48; // entries 0 to 47 follow the scale

// Period 284 gives 2000000 / (16 x 284) = 440.1 Hz. A period of 0 would divide by zero, so pass
// only entries that carry a tone.
double ToneHz(std::uint16_t period) {
    return ChipClockHz / (16.0 * period);
}
double EnvelopeHz(std::uint8_t period) {
    return ChipClockHz / (256.0 * period);
}

TEST(NotePeriod, WorkedCasesWithEitherTable) {
    struct Case {
        std::uint8_t index;
        std::uint16_t withDefault;
        std::uint16_t withAlt;
    };
    // The index is eight bits wide, so 255 is the largest a caller can pass. Indices 96, 127, 128
    // and 255 pin the step from tone to silence and both sides of the sign bit.
    const Case cases[] = {
        {0, 3819, 3822}, {25, 901, 901}, {45, 284, 284}, {49, 225, 225}, {95, 15, 15}, {96, 0, 0},
        {97, 0, 0},      {127, 0, 0},    {128, 0, 0},    {255, 0, 0}, // past the table: no tone
    };
    for (const Case& c : cases) {
        // int{} makes the message show a number; a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "index " << int{c.index});
        EXPECT_EQ(NotePeriod(false, c.index), c.withDefault);
        EXPECT_EQ(NotePeriod(true, c.index), c.withAlt);
    }
}

TEST(PitchTables, EntriesSoundAtTheStatedPitch) {
    // The tolerance is tighter than one period step here: 283 would sound at 441.7 Hz and 285 at
    // 438.6 Hz.
    EXPECT_NEAR(ToneHz(DefaultPitchTable[45]), 440.1, 0.05);
    EXPECT_NEAR(ToneHz(AltPitchTable[45]), 440.1, 0.05);
    EXPECT_NEAR(ToneHz(DefaultPitchTable[0]), 32.73, 0.005);
    EXPECT_NEAR(ToneHz(AltPitchTable[0]), 32.71, 0.005);
}

TEST(PitchTables, AltIsTheFlooredEqualTemperedScale) {
    for (std::size_t n = 0; n < PitchedEntries; ++n) {
        SCOPED_TRACE(testing::Message() << "entry " << n);
        // Entry 45 is the 440 Hz reference: 125000 / 440 = 284.09, floored to 284. Each 12 entries
        // down double the period.
        const double exact =
            ChipClockHz / 16.0 / (440.0 * std::exp2((static_cast<double>(n) - 45.0) / 12.0));
        EXPECT_EQ(AltPitchTable[n], static_cast<std::uint16_t>(std::floor(exact)));
    }
}

TEST(PitchTables, BothFallStrictlyThenHoldZeros) {
    // The braced list compiles only while both tables have the same type, and so the same length.
    for (const auto* table : {&DefaultPitchTable, &AltPitchTable}) {
        SCOPED_TRACE(table == &AltPitchTable ? "AltPitchTable" : "DefaultPitchTable");
        for (std::size_t n = 1; n < PitchedEntries; ++n) {
            EXPECT_LT((*table)[n], (*table)[n - 1]) << "entry " << n;
        }
        for (std::size_t n = PitchedEntries; n < table->size(); ++n) {
            EXPECT_EQ((*table)[n], 0) << "entry " << n;
        }
    }
}

TEST(PitchTables, DefaultDiffersFromAltOnlyWhereStated) {
    // No rule fixes the low default entries, so they are checked as written.
    constexpr std::uint16_t lowDefault[] = {3819, 3608, 3403, 3212, 3034, 2864, 2705, 2550, 2409,
                                            2273, 2144, 2026, 1912, 1804, 1701, 1608, 1517};
    for (std::size_t n = 0; n < std::size(lowDefault); ++n) {
        SCOPED_TRACE(testing::Message() << "entry " << n);
        EXPECT_EQ(DefaultPitchTable[n], lowDefault[n]);
        // Both operands are promoted to int before the subtraction, so a default entry below its
        // counterpart gives a small negative number instead of wrapping.
        EXPECT_LE(std::abs(DefaultPitchTable[n] - AltPitchTable[n]), 3);
    }
    for (std::size_t n = std::size(lowDefault); n < PitchedEntries; ++n) {
        SCOPED_TRACE(testing::Message() << "entry " << n);
        // At entry 20 the exact period is 1203.94, so the floored table holds 1203 and the default
        // one 1204.
        const bool oneHigher = n == 20 || n == 32 || n == 37 || n == 44;
        EXPECT_EQ(DefaultPitchTable[n], AltPitchTable[n] + (oneHigher ? 1 : 0));
    }
}

TEST(EnvelopePeriodTable, FollowsTheScaleThenCountsDown) {
    for (std::size_t k = 0; k < ScaledEnvelopeEntries; ++k) {
        const double exact =
            ChipClockHz / 256.0 / (32.703 * std::exp2(static_cast<double>(k) / 12.0));
        // The tolerance has to cover entry 0, where the formula gives 238.9 and the table holds
        // 240.
        EXPECT_NEAR(EnvelopePeriodTable[k], exact, 1.5) << "entry " << k;
    }
    for (std::size_t k = ScaledEnvelopeEntries; k < EnvelopePeriodTable.size(); ++k) {
        // Entry 48 holds 15 and entry 63 holds 0. k is unsigned, so 63 - k would wrap for an entry
        // past 63.
        EXPECT_EQ(EnvelopePeriodTable[k], 63 - k) << "entry " << k;
    }
    for (std::size_t k = 1; k < EnvelopePeriodTable.size(); ++k) {
        EXPECT_LT(EnvelopePeriodTable[k], EnvelopePeriodTable[k - 1]) << "entry " << k;
    }
}

TEST(EnvelopePeriodTable, WorkedEntries) {
    EXPECT_EQ(EnvelopePeriodTable[0], 240); // effect W with note 0
    EXPECT_EQ(EnvelopePeriodTable[63], 0);  // effect W with note 63
    struct Case {
        std::size_t entry;
        double repeatHz;
        double tolerance;
    };
    // The periods behind these rates are 240, 120 and 60, halving with each octave. A period one
    // off would miss its tolerance.
    const Case cases[] = {{0, 32.55, 0.005}, {12, 65.1, 0.05}, {24, 130.2, 0.05}};
    for (const Case& c : cases) {
        EXPECT_NEAR(EnvelopeHz(EnvelopePeriodTable[c.entry]), c.repeatHz, c.tolerance)
            << "entry " << c.entry;
    }
}

TEST(VibratoSine, IsTheFlooredHalfSine) {
    for (std::size_t k = 0; k < VibratoSine.size(); ++k) {
        const double exact = 255.0 * std::sin(std::numbers::pi * static_cast<double>(k) / 32.0);
        // The small margin keeps the exact peak at k = 16 from flooring to 254.
        EXPECT_EQ(VibratoSine[k], static_cast<std::uint8_t>(std::floor(exact + 1e-9)))
            << "entry " << k;
    }
}

TEST(LogVolumeTable, LiftsQuietChannelsAndSaturates) {
    EXPECT_EQ(LogVolumeTable[16], 15); // channel volume 64
    EXPECT_EQ(LogVolumeTable[1], 3);   // channel volume 4 to 7, where volume / 4 gives 1
    EXPECT_EQ(LogVolumeTable[0], 0);
    for (std::size_t i = 0; i < LogVolumeTable.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "index " << i);
        // This is the plain volume / 4, capped at 15. The table may lie above it but not below.
        const std::size_t straight = i < 15 ? i : 15;
        EXPECT_GE(LogVolumeTable[i], straight);
        if (i > 0) {
            EXPECT_GE(LogVolumeTable[i], LogVolumeTable[i - 1]);
        }
        // Both sides are bool, so this also demands that entry 12 stays below 15: full level
        // starts exactly at index 13.
        EXPECT_EQ(LogVolumeTable[i] == 15, i >= 13);
    }
}

TEST(AmigaPeriodTable, StepsBySemitonesFromTheBBelowC) {
    // Entry 1 is the C of period 856; the periods are the Amiga's rounded ones,
    // within about one and a half of the exact semitone steps.
    EXPECT_EQ(AmigaPeriodTable[1], 856);
    for (std::size_t k = 0; k < AmigaPeriodTable.size(); ++k) {
        // The cast comes before the subtraction, so entry 0 gets an exponent of +1/12 and a period
        // near 906.9; unsigned arithmetic would wrap there.
        const double exact = 856.0 * std::exp2((1.0 - static_cast<double>(k)) / 12.0);
        EXPECT_NEAR(AmigaPeriodTable[k], exact, 1.5) << "entry " << k;
    }
}

} // namespace
} // namespace kovax::engine
