/*
 * Builds ProTracker-style MOD files in memory with BuildMod and checks their bytes at fixed
 * offsets. The format has a fixed header, so most positions are plain constants; a ModLayout is
 * requested only where the placement of patterns and sample data is itself under test. Multi-byte
 * fields are big-endian and lengths count 16-bit words, which is why the expected numbers are half
 * the byte counts. The remaining tests cover note names, periods, channel tags and the
 * descriptions that must be refused.
 */
#include "tools/xmbuild/file_bytes.h"
#include "xmbuild/mod_builder.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmbuild {
namespace {

using test::Be16;
using test::Bytes;
using test::Padded;
using test::Slice;
using test::Text;

// ProTracker layout: sample headers from 20, 30 bytes each; patterns from 1084.
constexpr std::size_t kSampleHeader = 20;
// 22 bytes of name, 2 of length, finetune, volume, 2 of loop start and 2 of loop length.
constexpr std::size_t kSampleHeaderSize = 30;
// 20 bytes of title, 31 x 30 of sample headers, song length, restart, 128 orders and a 4-byte tag:
// 20 + 930 + 2 + 128 + 4 = 1084.
constexpr std::size_t kPatterns = 1084;
constexpr std::size_t kPatternSize4 = 64 * 4 * 4; // rows x channels x 4-byte cells

ModSample Sample(std::vector<std::int8_t> pcm) {
    ModSample sample;
    sample.pcm = std::move(pcm);
    return sample;
}

// A module of one pattern (four channels) holding `cell` at row 0, channel 0.
ModModule OneCellModule(const ModCell& cell) {
    ModModule module;
    module.orders = {0};
    module.patterns = {EmptyModPattern()};
    module.patterns[0].Set(0, 0, cell);
    return module;
}

TEST(ModBuilder, WritesTheTitleSampleHeadersOrdersAndTag) {
    ModModule module;
    module.title = "Mod title";
    ModSample first = Sample(std::vector<std::int8_t>(10, 1)); // 5 words
    first.name = "first";
    first.finetune = -3;
    first.volume = 48;
    first.loopStart = 2;
    first.loopLength = 3;
    ModSample second = Sample({});
    second.name = "second";
    second.finetune = 7;
    module.samples = {first, second};
    module.restart = 1;
    module.orders = {0, 1, 0};
    module.patterns = {EmptyModPattern(), EmptyModPattern()};
    const Bytes b = BuildMod(module);

    EXPECT_EQ(Text(b, 0, 20), Padded("Mod title", 20));
    const std::size_t s0 = kSampleHeader;
    EXPECT_EQ(Text(b, s0, 22), Padded("first", 22));
    EXPECT_EQ(Be16(b, s0 + 22), 5); // length in words
    // The finetune is a signed 4-bit value, so -3 is stored as 16 - 3 = 13 = 0x0D.
    EXPECT_EQ(b[s0 + 24], 0x0D);    // -3 as a nibble
    EXPECT_EQ(b[s0 + 25], 48);      // volume
    EXPECT_EQ(Be16(b, s0 + 26), 2); // loop start, words
    EXPECT_EQ(Be16(b, s0 + 28), 3); // loop length, words
    const std::size_t s1 = kSampleHeader + kSampleHeaderSize;
    EXPECT_EQ(Text(b, s1, 22), Padded("second", 22));
    // Length 0, finetune 7, the default volume 64, loop start 0 and loop length 1. A described
    // sample without data keeps its volume, unlike an unused slot.
    EXPECT_EQ(Slice(b, s1 + 22, 8), (Bytes{0, 0, 0x07, 64, 0, 0, 0, 1}));
    // Unused slots: no name, no data, volume 0, ProTracker's "no loop" length of 1.
    Bytes unused(30, 0);
    // The low byte of the big-endian loop length.
    unused[29] = 1;
    // The first slot after the two described samples and the last of the 31.
    for (std::size_t slot : {2u, 30u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Slice(b, kSampleHeader + slot * kSampleHeaderSize, 30), unused);
    }
    EXPECT_EQ(b[950], 3); // song length
    EXPECT_EQ(b[951], 1); // restart
    // All 128 entries are written whatever the song length; those past it are zero.
    Bytes orders(128, 0);
    orders[1] = 1;
    EXPECT_EQ(Slice(b, 952, 128), orders);
    EXPECT_EQ(Text(b, 1080, 4), "M.K.");
    EXPECT_EQ(b.size(), kPatterns + 2 * kPatternSize4 + 10);
    EXPECT_EQ(Slice(b, kPatterns + 2 * kPatternSize4, 10), Bytes(10, 1));
}

TEST(ModBuilder, TheRestartByteIsProTrackersByDefault) {
    const Bytes b = BuildMod(OneCellModule(ModCell{}));
    EXPECT_EQ(b[951], 127);
    EXPECT_EQ(b[950], 1);
}

TEST(ModBuilder, StoresEachCellAsPeriodSampleEffectAndParameter) {
    struct Case {
        ModCell cell;
        Bytes stored;
    };
    // Byte 0 holds the sample's high nibble and the period's top 4 bits, byte 1 the rest of the
    // period, byte 2 the sample's low nibble and the effect, byte 3 the parameter. For sample 31
    // (0x1F), period 0x358 and effect 0x0F this gives 0x13, 0x58, 0xFF. Where a cell has both a
    // note and a period, the period is the one written.
    const Case cases[] = {
        {ModCell{}, {0x00, 0x00, 0x00, 0x00}},
        // C-2 is period 428 = 1ACh; sample 17 = 11h splits into 1 and 1.
        {ModCell{ModNote("C-2"), 17, 0x0C, 0x20}, {0x11, 0xAC, 0x1C, 0x20}},
        // C-1 is 856 = 358h, the longest period; sample 31 = 1Fh.
        {ModCell{ModNote("C-1"), 31, 0x0F, 0x06}, {0x13, 0x58, 0xFF, 0x06}},
        // B-3 is 113 = 71h, the shortest.
        {ModCell{ModNote("B-3"), 1, 0, 0}, {0x00, 0x71, 0x10, 0x00}},
        // The high nibble of the sample number takes the top bits of byte 0.
        {ModCell{0, 0xF0, 0, 0}, {0xF0, 0x00, 0x00, 0x00}},
        {ModCell{0, 0, 0x0E, 0xC3}, {0x00, 0x00, 0x0E, 0xC3}},
        // A period written as given, off the table and up to 12 bits.
        {ModCell{.note = ModNote("C-2"), .period = 0x0FFF}, {0x0F, 0xFF, 0x00, 0x00}},
        {ModCell{.period = 57}, {0x00, 0x39, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        const Bytes b = BuildMod(OneCellModule(c.cell));
        EXPECT_EQ(Slice(b, kPatterns, 4), c.stored);
        // The rest of the pattern must stay zero, which shows that the cell did not spill into its
        // neighbours.
        EXPECT_EQ(Slice(b, kPatterns + 4, kPatternSize4 - 4), Bytes(kPatternSize4 - 4, 0));
    }
}

TEST(ModBuilder, PeriodsAreProTrackersTableAtFinetuneZero) {
    struct Case {
        const char* name;
        std::uint8_t note;
        std::uint16_t period;
    };
    // Notes count from 1, since 0 means no note: (octave - 1) x 12 + semitone + 1, so G-3 is 24 +
    // 7 + 1 = 32. The C periods halve with each octave: 856, 428, 214.
    const Case cases[] = {
        {"C-1", 1, 856},  {"C#1", 2, 808},  {"A-1", 10, 508}, {"B-1", 12, 453}, {"C-2", 13, 428},
        {"A#2", 23, 240}, {"C-3", 25, 214}, {"G-3", 32, 143}, {"B-3", 36, 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModNote(c.name), c.note);
        EXPECT_EQ(ModPeriod(c.note), c.period);
    }
    // Zero is a valid cell note but has no period, and 37 is one past B-3, so both are out of
    // range.
    EXPECT_THROW(ModPeriod(0), std::out_of_range);
    EXPECT_THROW(ModPeriod(37), std::out_of_range);
    for (const char* name : {"B-0", "C-4", "E#2", "c-2", "C-", "==="}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ModNote(name), std::invalid_argument);
    }
}

TEST(ModBuilder, TheTagFollowsTheChannelCount) {
    struct Case {
        std::uint16_t channels;
        const char* tag;
    };
    // Four channels give "M.K."; other counts put one digit before "CHN" or two before "CH",
    // keeping the tag at 4 bytes.
    const Case cases[] = {{4, "M.K."}, {1, "1CHN"},  {6, "6CHN"},  {8, "8CHN"},
                          {9, "9CHN"}, {10, "10CH"}, {32, "32CH"}, {99, "99CH"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ModModule module;
        module.channels = c.channels;
        module.orders = {0};
        module.patterns = {EmptyModPattern(c.channels)};
        const Bytes b = BuildMod(module);
        EXPECT_EQ(Text(b, 1080, 4), c.tag);
        EXPECT_EQ(b.size(), kPatterns + 64 * 4 * std::size_t{c.channels});
    }
    ModModule module = OneCellModule(ModCell{});
    // A tag given in the description replaces the one derived from the channel count.
    module.tag = "FLT4";
    EXPECT_EQ(Text(BuildMod(module), 1080, 4), "FLT4");
}

TEST(ModBuilder, CellsFollowRowByRowAndSampleDataFollowsThePatterns) {
    ModModule module;
    module.channels = 6;
    // The song plays pattern 1 first, yet the patterns must be stored by index, as the layout
    // checks below confirm.
    module.orders = {1, 0};
    module.patterns = {EmptyModPattern(6), EmptyModPattern(6)};
    module.patterns[1].Set(1, 2, ModCell{.param = 0xAB});
    module.patterns[1].Set(63, 5, ModCell{.param = 0xCD});
    module.samples = {Sample({1, 2, 3}), Sample({}), Sample({-1, -128})};
    module.samples[1].lengthField = 0x1234;
    ModLayout layout;
    const Bytes b = BuildMod(module, &layout);

    const std::size_t pattern = 64 * 6 * 4;
    ASSERT_EQ(layout.pattern.size(), 2u);
    EXPECT_EQ(layout.pattern[0], kPatterns);
    EXPECT_EQ(layout.pattern[1], kPatterns + pattern);
    // Row 1, channel 2 is cell 1 x 6 + 2 = 8, and the parameter is the last of its 4 bytes: 8 x 4
    // + 3 = 35.
    EXPECT_EQ(b[layout.pattern[1] + (1 * 6 + 2) * 4 + 3], 0xAB);
    // Cell 383, so byte 383 x 4 + 3 = 1535, the very last of the 1536-byte pattern.
    EXPECT_EQ(b[layout.pattern[1] + (63 * 6 + 5) * 4 + 3], 0xCD);
    // An odd count of values gets a zero byte more: lengths count words.
    EXPECT_EQ(Be16(b, kSampleHeader + 22), 2);
    // The stated length is written even though the sample has no data, and it moves nothing:
    // sample 2 starts where sample 1 does.
    EXPECT_EQ(Be16(b, kSampleHeader + kSampleHeaderSize + 22), 0x1234);
    EXPECT_EQ(Be16(b, kSampleHeader + 2 * kSampleHeaderSize + 22), 1);
    // The layout covers all 31 slots, although only three samples are described.
    ASSERT_EQ(layout.sampleData.size(), 31u);
    EXPECT_EQ(layout.sampleData[0], kPatterns + 2 * pattern);
    EXPECT_EQ(Slice(b, layout.sampleData[0], 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(layout.sampleData[1], layout.sampleData[0] + 4);
    EXPECT_EQ(layout.sampleData[2], layout.sampleData[1]);
    EXPECT_EQ(Slice(b, layout.sampleData[2], 2), (Bytes{0xFF, 0x80}));
    EXPECT_EQ(layout.sampleData[30], layout.sampleData[2] + 2);
    EXPECT_EQ(layout.totalSize, b.size());
    EXPECT_EQ(b.size(), layout.sampleData[2] + 2);
    EXPECT_THROW(module.patterns[0].Set(64, 0, ModCell{}), std::out_of_range);
    EXPECT_THROW(module.patterns[0].Set(0, 6, ModCell{}), std::out_of_range);
}

TEST(ModBuilder, RefusesDescriptionsItCannotWrite) {
    // Each entry makes one change that must be refused. Setting `channels` to 8 is a mismatch and
    // not a range error: the pattern still has four channels, while 8 with matching patterns is
    // accepted.
    const std::function<void(ModModule&)> faults[] = {
        [](ModModule& m) { m.title = std::string(21, 'x'); },
        [](ModModule& m) { m.samples[0].name = std::string(23, 'x'); },
        [](ModModule& m) { m.samples.resize(32); },
        [](ModModule& m) { m.orders.assign(129, 0); },
        [](ModModule& m) { m.patterns[0].At(0, 0).effect = 16; },
        [](ModModule& m) { m.patterns[0].At(0, 0).period = 0x1000; },
        [](ModModule& m) { m.patterns[0].At(0, 0).note = 37; },
        [](ModModule& m) { m.samples[0].finetune = 8; },
        [](ModModule& m) { m.samples[0].finetune = -9; },
        [](ModModule& m) { m.channels = 8; },
        [](ModModule& m) { m.tag = "M.K"; },
        [](ModModule& m) {
            // 100 needs three digits and leaves no room for "CH" in the tag; 99 is accepted above.
            // The pattern is rebuilt to match, so only the count is at fault.
            m.channels = 100;
            m.patterns = {EmptyModPattern(100)};
        },
        [](ModModule& m) { m.samples[0].pcm.assign(2 * 65536, 0); },
    };
    ModModule valid = OneCellModule(ModCell{ModNote("C-2"), 1, 0, 0});
    // The entries index samples[0], so the base module needs at least one sample.
    valid.samples = {Sample({1, 2})};
    ASSERT_NO_THROW(BuildMod(valid));
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        ModModule module = valid;
        faults[i](module);
        EXPECT_THROW(BuildMod(module), std::invalid_argument);
    }
    // The edges that still fit.
    ModModule edges = valid;
    edges.title = std::string(20, 'x');
    // Has to come before the finetune and data lines below, which use samples 1 and 2.
    edges.samples.resize(31);
    edges.orders.assign(128, 0);
    // -8 and 7 are the ends of the signed 4-bit range; -9 and 8 are refused above.
    edges.samples[0].finetune = -8;
    edges.samples[1].finetune = 7;
    // 2 x 65535 bytes are 65535 words, the most a 16-bit length can hold. The refused 2 x 65536
    // bytes are one word more.
    edges.samples[2].pcm.assign(2 * 65535, 0);
    EXPECT_NO_THROW(BuildMod(edges));
}

} // namespace
} // namespace kovax::xmbuild
