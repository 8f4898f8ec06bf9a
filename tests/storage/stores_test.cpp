#include "storage/storage.h"
#include "support/console_lines.h"

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::storage {
namespace {

using test::Lines;

// An XMS client with `setting` KB free and a console bound to a string.
struct StoreRun {
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    Xms xms;

    explicit StoreRun(const std::string& setting = "65535") { xms.setting = setting; }
    StoreRun(const StoreRun&) = delete;
    StoreRun& operator=(const StoreRun&) = delete;

    // The bytes of the block behind `handle`, as the driver holds them.
    const XmsBlock& Block(XmsHandle handle) const {
        return *xms.driver.blocks.at(handle - 1u);
    }
};

TEST(AllocateModuleStores, ShortageLinesAndBlockSizes) {
    struct Case {
        const char* setting;
        std::string lines;
        std::uint16_t patternKb;
        std::uint16_t sampleKb;
    } cases[] = {
        {"65535", "", 1300, 200},
        {"1500", "", 1300, 200},
        {"1499",
         Lines({"  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 0000199"}),
         1300, 199},
        {"1450",
         Lines({"  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 0000150"}),
         1300, 150},
        {"1300",
         Lines({"  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         1300, 0},
        {"1299",
         Lines({"  *** Not enough XMS... all patterns may not fit in memory.",
                "      MeWants: 00001300 NowIGots: 00001299",
                "  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         1299, 0},
        {"1000",
         Lines({"  *** Not enough XMS... all patterns may not fit in memory.",
                "      MeWants: 00001300 NowIGots: 00001000",
                "  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         1000, 0},
        {"0",
         Lines({"  *** Not enough XMS... all patterns may not fit in memory.",
                "      MeWants: 00001300 NowIGots: 00000",
                "  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        StoreRun t(c.setting);
        std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
        ASSERT_TRUE(stores);
        EXPECT_EQ(t.out.str(), c.lines);
        EXPECT_EQ(stores->patterns.xms, &t.xms);
        EXPECT_EQ(stores->samples.xms, &t.xms);
        EXPECT_EQ(t.Block(stores->patterns.handle).size(), c.patternKb * 1024u);
        EXPECT_EQ(t.Block(stores->samples.handle).size(), c.sampleKb * 1024u);
        EXPECT_EQ(stores->samples.size, c.sampleKb * 1024u);
    }
}

TEST(AllocateModuleStores, FailedAllocationShowsTheSampleStoresXmsCode) {
    // With every handle but one taken the SampleStore cannot be had (the
    // PatternStore could: its code is 0); with all taken neither store can.
    for (std::size_t taken : {kXmsHandleCount - 1, kXmsHandleCount}) {
        SCOPED_TRACE(taken);
        StoreRun t;
        for (std::size_t i = 0; i < taken; ++i) {
            ASSERT_NE(XmsAllocate(t.xms, 0), 0);
        }
        EXPECT_FALSE(AllocateModuleStores(t.xms, t.console));
        EXPECT_EQ(t.out.str(), "  *** F.U.K.!! #161 (XMS errorcode)\n");
    }
}

TEST(ReportXmsError, OneLineWithTheDecimalCode) {
    StoreRun t;
    ReportXmsError(t.console, kXmsNoFreeMemory);
    ReportXmsError(t.console, 0);
    EXPECT_EQ(t.out.str(),
              Lines({"  *** F.U.K.!! #160 (XMS errorcode)", "  *** F.U.K.!! #0 (XMS errorcode)"}));
}

TEST(AllocateFrameStore, TwoMegabytesOrNothing) {
    // 1300 + 200 KB for the module stores leave exactly 2048 KB, or one KB less.
    StoreRun enough("3548");
    ASSERT_TRUE(AllocateModuleStores(enough.xms, enough.console));
    std::optional<FrameStore> frames = AllocateFrameStore(enough.xms);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->xms, &enough.xms);
    EXPECT_EQ(enough.Block(frames->handle).size(), 2048u * 1024u);

    StoreRun shortBy1("3547");
    ASSERT_TRUE(AllocateModuleStores(shortBy1.xms, shortBy1.console));
    EXPECT_FALSE(AllocateFrameStore(shortBy1.xms));
    EXPECT_EQ(XmsLastError(shortBy1.xms), kXmsNoFreeMemory);
}

TEST(Stores, CellsRowsAndFramesLieWhereTheLayoutSays) {
    StoreRun t;
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    StoreCell(stores->patterns, 2, 63, 3, RowCell{1, 2, 3, 4, 5});
    StoreCell(stores->patterns, 1, 0, 0, RowCell{9, 8, 7, 6, 5});
    const XmsBlock& patterns = t.Block(stores->patterns.handle);
    EXPECT_EQ(patterns[11514], 0);
    EXPECT_EQ(patterns[11515], 1);
    EXPECT_EQ(patterns[11516], 2);
    EXPECT_EQ(patterns[11519], 5);
    EXPECT_EQ(patterns[11520], 0);
    EXPECT_EQ(patterns[5120], 9);
    EXPECT_EQ(patterns[5124], 5);

    Row row = FetchRow(stores->patterns, 2, 63);
    EXPECT_EQ(row[3], (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(row[0], RowCell{});
    EXPECT_EQ(FetchRow(stores->patterns, 1, 0)[0], (RowCell{9, 8, 7, 6, 5}));

    std::optional<FrameStore> frames = AllocateFrameStore(t.xms);
    ASSERT_TRUE(frames);
    EXPECT_EQ(kFrameStoreFrames, 131072u);
    RegisterFrame frame{};
    frame[0] = 0x11;
    frame[15] = 0xFF;
    StoreFrame(*frames, 131071, frame); // the last frame the store holds
    const XmsBlock& frameBytes = t.Block(frames->handle);
    EXPECT_EQ(frameBytes[2097135], 0);
    EXPECT_EQ(frameBytes[2097136], 0x11);
    EXPECT_EQ(frameBytes[2097151], 0xFF);
    std::array<RegisterFrame, 1> back{};
    LoadFrames(*frames, 131071, back);
    EXPECT_EQ(back[0], frame);
}

TEST(Stores, LoadFramesTakesManyFramesInOneCopy) {
    StoreRun t;
    std::optional<FrameStore> frames = AllocateFrameStore(t.xms);
    ASSERT_TRUE(frames);
    std::array<RegisterFrame, 5> stored{};
    for (std::size_t n = 0; n < stored.size(); ++n) {
        for (std::size_t r = 0; r < kRegisterCount; ++r) {
            stored[n][r] = static_cast<std::uint8_t>(n * 16 + r + 1);
        }
        StoreFrame(*frames, static_cast<std::int32_t>(10 + n), stored[n]);
    }
    std::array<RegisterFrame, 5> back{};
    LoadFrames(*frames, 10, back);
    EXPECT_EQ(back, stored);
    // The last move the driver made was one copy of all 80 bytes from frame 10 on.
    EXPECT_EQ(t.xms.moveRecord.length, 80u);
    EXPECT_EQ(t.xms.moveRecord.sourceHandle, frames->handle);
    EXPECT_EQ(t.xms.moveRecord.sourceOffset, 160u);
}

TEST(Stores, ARowBeyondASmallerPatternStoreReadsEmpty) {
    StoreRun t("1000"); // 1000 KB hold patterns 0 to 199
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    StoreCell(stores->patterns, 199, 255, 3, RowCell{1, 1, 1, 1, 1});
    StoreCell(stores->patterns, 200, 0, 0, RowCell{2, 2, 2, 2, 2}); // lost: outside the block
    EXPECT_EQ(FetchRow(stores->patterns, 199, 255)[3], (RowCell{1, 1, 1, 1, 1}));
    EXPECT_EQ(FetchRow(stores->patterns, 200, 0), Row{}); // not the row read before
}

TEST(Stores, SamplesGoInsideTheBlockOrNotAtAll) {
    StoreRun t;
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    ASSERT_EQ(stores->samples.size, 204800u);
    const std::vector<std::uint8_t> bytes(300, 0x5A);

    // 204,500 + 300 ends at the last byte of the block.
    EXPECT_TRUE(StoreSample(stores->samples, 204500, bytes));
    std::vector<std::uint8_t> back(300);
    EXPECT_TRUE(LoadSample(stores->samples, 204500, back));
    EXPECT_EQ(back, bytes);

    // 204,700 + 300 would end 200 bytes beyond it: nothing is copied.
    const std::vector<std::uint8_t> other(300, 0xA5);
    EXPECT_FALSE(StoreSample(stores->samples, 204700, other));
    std::vector<std::uint8_t> tail(100);
    EXPECT_TRUE(LoadSample(stores->samples, 204700, tail));
    EXPECT_EQ(tail, std::vector<std::uint8_t>(100, 0x5A));
    std::vector<std::uint8_t> beyond(300, 1);
    EXPECT_FALSE(LoadSample(stores->samples, 204700, beyond));
    EXPECT_EQ(beyond, std::vector<std::uint8_t>(300, 1));
}

TEST(Stores, ReleaseFreesEveryBlock) {
    StoreRun t("3548");
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    std::optional<FrameStore> frames = AllocateFrameStore(t.xms);
    ASSERT_TRUE(frames);
    EXPECT_EQ(XmsLargestFree(t.xms), 0);
    ReleaseFrameStore(*frames);
    EXPECT_EQ(frames->handle, 0);
    EXPECT_EQ(XmsLargestFree(t.xms), 2048);
    ReleaseModuleStores(*stores);
    EXPECT_EQ(stores->patterns.handle, 0);
    EXPECT_EQ(stores->samples.handle, 0);
    EXPECT_EQ(XmsLargestFree(t.xms), 3548);
}

} // namespace
} // namespace kovax::storage
