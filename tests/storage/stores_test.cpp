/*
 * Exercises the stores that keep patterns, samples and YM frames in XMS blocks. Each test sets the
 * free memory through StoreRun, allocates the module stores, the frame store or both, and then
 * checks the console text, the raw bytes in the driver's block or what the fetch and load
 * functions return. The module stores shrink when memory is short, whereas the frame store is had
 * whole or not at all. Frames go in directly or through a FrameBatch and come out through
 * FrameBlocks. A StoreRun has to outlive the stores made from it, because they give their blocks
 * back to its `xms`.
 */
#include "storage/storage.h"
#include "support/console_lines.h"

#include <algorithm>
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
    // Declared before the console, which gets its address: members are built in this order and
    // destroyed in reverse, so the stream is there for as long as the console is.
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    Xms xms;

    // The setting has to be in place before the first XMS call, since the driver reads it only
    // once.
    explicit StoreRun(const std::string& setting = "65535") { xms.setting = setting; }
    StoreRun(const StoreRun&) = delete;
    StoreRun& operator=(const StoreRun&) = delete;

    // The bytes of the block behind `handle`, as the driver holds them.
    const XmsBlock& Block(XmsHandle handle) const { return *xms.driver.blocks.at(handle - 1u); }
};

TEST(AllocateModuleStores, ShortageLinesAndBlockSizes) {
    // The PatternStore is served first with up to 1300 KB, and the SampleStore gets up to 200 KB
    // of the rest: a setting of 1450 leaves 150. The figures in the messages carry four zeros in
    // front and are not padded to a width, so 200 shows as 0000200 and 0 as 00000.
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
        // A shortage is no failure: even with 0 KB free both stores exist, each with a block of 0
        // KB and a valid handle.
        ASSERT_TRUE(stores);
        EXPECT_EQ(t.out.str(), c.lines);
        EXPECT_EQ(t.Block(stores->patterns.block.handle()).size(), c.patternKb * 1024u);
        EXPECT_EQ(t.Block(stores->samples.block.handle()).size(), c.sampleKb * 1024u);
        // The store keeps its size in bytes, and it is the size really obtained, not the one asked
        // for: 150 KB give 153,600.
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
            // Blocks of 0 KB use up handles but no memory, so the failure below can only come from
            // the handles.
            ASSERT_NE(XmsAllocate(t.xms, 0).handle, 0);
        }
        EXPECT_FALSE(AllocateModuleStores(t.xms, t.console));
        EXPECT_EQ(t.out.str(), "  *** F.U.K.!! #161 (XMS errorcode)\n");
    }
}

TEST(ReportXmsError, OneLineWithTheDecimalCode) {
    StoreRun t;
    ReportXmsError(t.console, kXmsNoFreeMemory);
    // Code 0 is printed like any other; the function does not take it for "no error" and stay
    // silent.
    ReportXmsError(t.console, 0);
    EXPECT_EQ(t.out.str(),
              Lines({"  *** F.U.K.!! #160 (XMS errorcode)", "  *** F.U.K.!! #0 (XMS errorcode)"}));
}

TEST(AllocateFrameStore, TwoMegabytesOrNothing) {
    // 1300 + 200 KB for the module stores leave exactly 2048 KB, or one KB less.
    StoreRun enough("3548");
    // The module stores have to come first: they take 1500 KB, and only then does the setting
    // leave the 2048 KB this test is about.
    std::optional<ModuleStores> kept = AllocateModuleStores(enough.xms, enough.console);
    ASSERT_TRUE(kept);
    std::optional<FrameStore> frames = AllocateFrameStore(enough.xms, enough.console);
    ASSERT_TRUE(frames);
    EXPECT_EQ(enough.Block(frames->block.handle()).size(), 2048u * 1024u);
    EXPECT_EQ(enough.out.str(), "");

    StoreRun shortBy1("3547");
    std::optional<ModuleStores> held = AllocateModuleStores(shortBy1.xms, shortBy1.console);
    ASSERT_TRUE(held);
    // With 2047 KB left the store is refused outright and reports the driver's code, where the
    // module stores would have taken the smaller block.
    EXPECT_FALSE(AllocateFrameStore(shortBy1.xms, shortBy1.console));
    EXPECT_EQ(shortBy1.out.str(), "  *** F.U.K.!! #160 (XMS errorcode)\n");
}

TEST(Stores, CellsRowsAndFramesLieWhereTheLayoutSays) {
    StoreRun t;
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    // A cell has 5 bytes, a row 4 cells (20 bytes) and a pattern 256 rows (5120 bytes). Pattern 2,
    // row 63, channel 3 therefore starts at 2 * 5120 + 63 * 20 + 3 * 5 = 11515.
    StoreCell(stores->patterns, 2, 63, 3, RowCell{1, 2, 3, 4, 5});
    StoreCell(stores->patterns, 1, 0, 0, RowCell{9, 8, 7, 6, 5});
    const XmsBlock& patterns = t.Block(stores->patterns.block.handle());
    // The bytes on both sides of the cell, 11514 and 11520, are still zero from the allocation, so
    // a write that is too long or one byte off shows up here.
    EXPECT_EQ(patterns[11514], 0);
    EXPECT_EQ(patterns[11515], 1);
    EXPECT_EQ(patterns[11516], 2);
    EXPECT_EQ(patterns[11519], 5);
    EXPECT_EQ(patterns[11520], 0);
    EXPECT_EQ(patterns[5120], 9);
    EXPECT_EQ(patterns[5124], 5);

    Row row = FetchRow(stores->patterns, 2, 63);
    EXPECT_EQ(row[3], (RowCell{1, 2, 3, 4, 5}));
    // Channel 0 of this row was never written and reads as an empty cell, again thanks to the
    // zero-filled block.
    EXPECT_EQ(row[0], RowCell{});
    EXPECT_EQ(FetchRow(stores->patterns, 1, 0)[0], (RowCell{9, 8, 7, 6, 5}));

    std::optional<FrameStore> frames = AllocateFrameStore(t.xms, t.console);
    ASSERT_TRUE(frames);
    // 2048 KB at 16 bytes a frame: 2,097,152 / 16 = 131,072. The frame numbers and byte offsets
    // below depend on this value.
    static_assert(kMaxFrames == 131072);
    // Frames 131067 to 131071, the last five the store holds, 16 bytes each.
    std::vector<std::uint8_t> five(5 * kFrameBytes);
    for (std::size_t i = 0; i < five.size(); ++i) {
        five[i] = static_cast<std::uint8_t>(i + 1);
    }
    // Byte i has the value i + 1, so the 80 bytes run from 1 to 80. Frame 131067 starts at 131067
    // * 16 = 2097072.
    StoreFrameBytes(*frames, 131067, five);
    const XmsBlock& frameBytes = t.Block(frames->block.handle());
    EXPECT_EQ(frameBytes[2097071], 0);
    EXPECT_EQ(frameBytes[2097072], 1);  // frame 131067, R0
    EXPECT_EQ(frameBytes[2097151], 80); // frame 131071, R15: the block's last byte
    std::vector<std::uint8_t> back(2 * kFrameBytes);
    LoadFrameBytes(*frames, 131070, back); // the last two
    EXPECT_EQ(back, std::vector<std::uint8_t>(five.end() - 32, five.end()));
}

// Byte r of frame n of a test song: differs from frame to frame, register to
// register, and from one 256-frame block to the next.
std::uint8_t FrameByte(std::uint32_t n, std::uint32_t r) {
    // The cast keeps the value modulo 256. n * 7 alone would repeat after 256 frames, because 7 *
    // 256 is a multiple of 256; the term with n >> 8 tells the blocks apart: byte 0 is 1 in frame
    // 0 and 32 in frame 256.
    return static_cast<std::uint8_t>(n * 7 + (n >> 8) * 31 + r * 16 + 1);
}

std::vector<std::uint8_t> SongBytes(std::uint32_t frames) {
    // Widened before the multiplication, so that the size is computed in std::size_t.
    std::vector<std::uint8_t> bytes(std::size_t{frames} * kFrameBytes);
    for (std::uint32_t n = 0; n < frames; ++n) {
        for (std::uint32_t r = 0; r < kFrameBytes; ++r) {
            bytes[n * kFrameBytes + r] = FrameByte(n, r);
        }
    }
    return bytes;
}

// What FrameBlocks hands out, block by block.
std::vector<std::vector<std::uint8_t>> BlocksOf(const FrameStore& store, std::uint32_t count) {
    FrameBlocks blocks(store, count);
    std::vector<std::vector<std::uint8_t>> out;
    // An empty span is the end mark, so a count of 0 gives no block at all.
    for (std::span<const std::uint8_t> b = blocks.Next(); !b.empty(); b = blocks.Next()) {
        // The bytes are copied before the next call, as a span is only a view and nothing here
        // relies on it staying valid.
        out.emplace_back(b.begin(), b.end());
    }
    EXPECT_TRUE(blocks.Next().empty()); // and stays done
    return out;
}

TEST(FrameBlocks, TheFramesComeOutInBlocksOf256InOrder) {
    StoreRun t;
    std::optional<FrameStore> frames = AllocateFrameStore(t.xms, t.console);
    ASSERT_TRUE(frames);
    const std::vector<std::uint8_t> song = SongBytes(600);
    // All 600 frames are stored once, and the cases read only the first `count` of them. A reader
    // that ignored its count would return frames that are really there, and the sizes would give
    // it away.
    StoreFrameBytes(*frames, 0, song);
    struct Case {
        std::uint32_t count;
        std::vector<std::size_t> blockFrames; // frames in each block, by hand
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {255, {255}},
        {256, {256}},
        {257, {256, 1}},
        {511, {256, 255}},
        {512, {256, 256}},
        {513, {256, 256, 1}},
        {600, {256, 256, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto blocks = BlocksOf(*frames, c.count);
        ASSERT_EQ(blocks.size(), c.blockFrames.size());
        std::vector<std::uint8_t> joined;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            EXPECT_EQ(blocks[b].size(), c.blockFrames[b] * 16);
            joined.insert(joined.end(), blocks[b].begin(), blocks[b].end());
        }
        // The joined blocks must equal the start of the song, which catches a frame that is lost,
        // doubled or out of order at a block's edge.
        EXPECT_TRUE(joined == std::vector<std::uint8_t>(song.begin(), song.begin() + c.count * 16));
    }
}

TEST(FrameBlocks, AFullStoreComesOutToItsLastByte) {
    StoreRun t;
    std::optional<FrameStore> frames = AllocateFrameStore(t.xms, t.console);
    ASSERT_TRUE(frames);
    const std::vector<std::uint8_t> song = SongBytes(131072);
    // Fills the store completely: 131,072 frames of 16 bytes are exactly its 2,097,152 bytes.
    StoreFrameBytes(*frames, 0, song);
    const auto blocks = BlocksOf(*frames, 131072);
    ASSERT_EQ(blocks.size(), 512u); // 131,072 / 256
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        ASSERT_EQ(blocks[b].size(), 4096u);
        ASSERT_TRUE(std::equal(blocks[b].begin(), blocks[b].end(), song.begin() + b * 4096))
            << "block " << b;
    }
    // The last byte of the last block is R15 of frame 131071, the block's last byte.
    EXPECT_EQ(blocks.back().back(), FrameByte(131071, 15));
    EXPECT_EQ(blocks.back().back(), t.Block(frames->block.handle())[2097151]);
}

TEST(FrameBatch, FramesAddedOneByOneComeOutTheSame) {
    // Across the batch's own edges: 256 frames fill it, and Store() takes the rest.
    for (std::uint32_t count : {1u, 255u, 256u, 257u, 700u}) {
        SCOPED_TRACE(count);
        StoreRun t;
        std::optional<FrameStore> frames = AllocateFrameStore(t.xms, t.console);
        ASSERT_TRUE(frames);
        const std::vector<std::uint8_t> song = SongBytes(count);
        {
            // The batch lives in a scope of its own and is gone before the frames are read back.
            // Store() has to be called after the last Add(): of 700 frames the last 188 do not
            // fill a batch.
            FrameBatch batch(*frames);
            for (std::uint32_t n = 0; n < count; ++n) {
                RegisterFrame frame{};
                std::copy_n(song.begin() + n * 16, 16, frame.begin());
                batch.Add(frame);
            }
            batch.Store();
        }
        std::vector<std::uint8_t> back;
        for (const auto& block : BlocksOf(*frames, count)) {
            back.insert(back.end(), block.begin(), block.end());
        }
        // The byte right behind the last frame must still be zero. It would not be if a partly
        // filled batch were written with stale frames behind the new ones.
        EXPECT_TRUE(back == song);
        // Nothing beyond the frames added.
        EXPECT_EQ(t.Block(frames->block.handle())[std::size_t{count} * 16], 0);
    }
}

TEST(Stores, ARowBeyondASmallerPatternStoreReadsEmpty) {
    StoreRun t("1000"); // 1000 KB hold patterns 0 to 199
    std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
    ASSERT_TRUE(stores);
    // This is the last cell that fits: 199 * 5120 + 255 * 20 + 3 * 5 = 1,023,995, and its five
    // bytes end exactly at 1000 * 1024 = 1,024,000.
    StoreCell(stores->patterns, 199, 255, 3, RowCell{1, 1, 1, 1, 1});
    StoreCell(stores->patterns, 200, 0, 0, RowCell{2, 2, 2, 2, 2}); // lost: outside the block
    // This order matters: the filled row is read first, so a leftover of it would be seen in the
    // next fetch.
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
    // The last 100 bytes of the block still hold the first sample. A copy cut to fit would have
    // left A5h here.
    EXPECT_TRUE(LoadSample(stores->samples, 204700, tail));
    EXPECT_EQ(tail, std::vector<std::uint8_t>(100, 0x5A));
    std::vector<std::uint8_t> beyond(300, 1);
    EXPECT_FALSE(LoadSample(stores->samples, 204700, beyond));
    // A refused load leaves the caller's buffer as it was, so the result has to be checked before
    // the bytes are used.
    EXPECT_EQ(beyond, std::vector<std::uint8_t>(300, 1));
}

TEST(Stores, EachStoreFreesItsBlockWhenItGoes) {
    // 3548 KB are just the 1300 + 200 + 2048 KB of all three stores, so each scope that ends shows
    // in the free memory.
    StoreRun t("3548");
    {
        std::optional<ModuleStores> stores = AllocateModuleStores(t.xms, t.console);
        ASSERT_TRUE(stores);
        {
            std::optional<FrameStore> frames = AllocateFrameStore(t.xms, t.console);
            ASSERT_TRUE(frames);
            EXPECT_EQ(XmsLargestFree(t.xms), 0);
        }
        EXPECT_EQ(XmsLargestFree(t.xms), 2048);
    }
    EXPECT_EQ(XmsLargestFree(t.xms), 3548);
    // Module stores that could not be had whole free what they got: here the
    // PatternStore takes the last handle but one, and the SampleStore finds none.
    StoreRun handles;
    for (std::size_t i = 0; i + 1 < kXmsHandleCount; ++i) {
        ASSERT_NE(XmsAllocate(handles.xms, 0).handle, 0);
    }
    EXPECT_FALSE(AllocateModuleStores(handles.xms, handles.console));
    // The handles taken above hold 0 KB each, so the full 65535 KB are free only if the
    // PatternStore gave its 1300 KB back.
    EXPECT_EQ(XmsLargestFree(handles.xms), 65535);
}

} // namespace
} // namespace kovax::storage
