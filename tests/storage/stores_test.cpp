#include "storage/storage.h"
#include "support/test_run.h"

#include <string>

#include <gtest/gtest.h>

namespace kovax::storage {
namespace {

using test::Lines;
using test::TestRun;

TEST(AllocateModuleStores, ShortageLinesAndBlockSizes) {
    struct Case {
        const char* setting;
        std::string lines;
        std::uint16_t patternKb;
        std::uint16_t sampleKb;
    } cases[] = {
        {"65535", "", 1300, 200},
        {"1500", "", 1300, 200},
        {"1300",
         Lines({"  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         1300, 0},
        {"1000",
         Lines({"  *** Not enough XMS... all patterns may not fit in memory.",
                "      MeWants: 00001300 NowIGots: 00001000",
                "  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         1000, 0},
        {"1450",
         Lines({"  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 0000150"}),
         1300, 150},
        {"0",
         Lines({"  *** Not enough XMS... all patterns may not fit in memory.",
                "      MeWants: 00001300 NowIGots: 00000",
                "  *** Not enough XMS... all samples may not fit in memory.",
                "      MeWants: 0000200 NowIGots: 00000"}),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TestRun t;
        t->xms.setting = c.setting;
        ASSERT_TRUE(AllocateModuleStores(*t));
        EXPECT_EQ(t.TakeOutput(), c.lines);
        const auto& blocks = t->xms.driver.blocks;
        EXPECT_EQ(blocks[t->stores.patternStore - 1u]->size(), c.patternKb * 1024u);
        EXPECT_EQ(blocks[t->stores.sampleStore - 1u]->size(), c.sampleKb * 1024u);
        EXPECT_EQ(t->stores.sampleStoreKb, c.sampleKb);
    }
}

TEST(AllocateModuleStores, FailedAllocationShowsTheXmsCode) {
    // With every handle but one taken the SampleStore cannot be had; with all
    // taken neither store can, and the code shown is the SampleStore's.
    for (std::size_t taken : {kXmsHandleCount - 1, kXmsHandleCount}) {
        TestRun t;
        for (std::size_t i = 0; i < taken; ++i) {
            XmsAllocate(*t, 0);
        }
        EXPECT_FALSE(AllocateModuleStores(*t));
        EXPECT_EQ(t.TakeOutput(), "  *** F.U.K.!! #161 (XMS errorcode)\n");
    }
}

TEST(Stores, CellsRowsAndFramesLieWhereTheLayoutSays) {
    TestRun t;
    ASSERT_TRUE(AllocateModuleStores(*t));
    StoreCell(*t, 2, 63, 3, RowCell{1, 2, 3, 4, 5});
    StoreCell(*t, 1, 0, 0, RowCell{9, 8, 7, 6, 5});
    const auto& patterns = *t->xms.driver.blocks[t->stores.patternStore - 1u];
    EXPECT_EQ(patterns[11515], 1);
    EXPECT_EQ(patterns[11519], 5);
    EXPECT_EQ(patterns[5120], 9);

    Row row;
    FetchRow(*t, 2, 63, row);
    EXPECT_EQ(row[3], (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(row[0], RowCell{});

    t->stores.frameStore = XmsAllocate(*t, kFrameStoreKb);
    ASSERT_NE(t->stores.frameStore, 0);
    RegisterFrame frame{};
    frame[0] = 0x11;
    frame[15] = 0xFF;
    StoreFrame(*t, 131071, frame, t->stores.frameStore);
    const auto& frames = *t->xms.driver.blocks[t->stores.frameStore - 1u];
    EXPECT_EQ(frames[2097136], 0x11);
    EXPECT_EQ(frames[2097151], 0xFF);
    RegisterFrame back{};
    LoadFrame(*t, 131071, back, t->stores.frameStore);
    EXPECT_EQ(back, frame);
    EXPECT_EQ(kFrameStoreFrames, 131072u);
}

TEST(Stores, ARowBeyondASmallerPatternStoreReadsEmpty) {
    TestRun t;
    t->xms.setting = "1000"; // 1000 KB hold patterns 0 to 199
    ASSERT_TRUE(AllocateModuleStores(*t));
    t.TakeOutput();
    StoreCell(*t, 199, 255, 3, RowCell{1, 1, 1, 1, 1});
    StoreCell(*t, 200, 0, 0, RowCell{2, 2, 2, 2, 2}); // lost: outside the block
    Row row;
    FetchRow(*t, 199, 255, row);
    EXPECT_EQ(row[3], (RowCell{1, 1, 1, 1, 1}));
    FetchRow(*t, 200, 0, row); // the row played before must not come back
    EXPECT_EQ(row, Row{});
}

TEST(Stores, ReleaseFreesBothModuleBlocks) {
    TestRun t;
    t->xms.setting = "1500";
    ASSERT_TRUE(AllocateModuleStores(*t));
    EXPECT_EQ(XmsLargestFree(*t), 0);
    ReleaseModuleStores(*t);
    EXPECT_EQ(XmsLargestFree(*t), 1500);
}

} // namespace
} // namespace kovax::storage
