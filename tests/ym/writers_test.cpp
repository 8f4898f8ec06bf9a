#include "support/run_command.h"
#include "support/test_run.h"
#include "ym/ym.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

using kovax::test::TempDir;

// A run after the replay: `frames` frames in the FrameStore (frame n holds
// register r = n + 16 r, modulo 256), digidrum slots, and texts.
struct WriterRun : kovax::test::TestRun {
    TempDir dir;
    std::string file = dir / "out.ym";
    std::vector<std::size_t> writes;

    explicit WriterRun(std::int32_t frames) {
        EXPECT_TRUE(storage::AllocateModuleStores(*run));
        run->stores.frameStore = storage::XmsAllocate(*run, storage::kFrameStoreKb);
        SetYmHeaderDefaults(run->ymHeader);
        for (std::int32_t n = 0; n < frames; ++n) {
            storage::RegisterFrame f;
            for (std::size_t r = 0; r < 16; ++r) {
                f[r] = static_cast<std::uint8_t>(n + 16 * static_cast<std::int32_t>(r));
            }
            storage::StoreFrame(*run, n, f, run->stores.frameStore);
        }
        run->writerFrames = frames;
        run->ymHeader.frameCount = SwapBytes32(static_cast<std::uint32_t>(frames));
        run->settings.songTitle = std::string("Drums") + std::string(15, '\0');
        run->settings.songComment = "Converted from a mod by KOVAX. Use linear volume!";
        run->writeLog = &writes;
    }

    void Slot(std::uint16_t k, const std::vector<std::uint8_t>& bytes, std::int32_t offset) {
        run->module.slots[k].length = static_cast<std::int32_t>(bytes.size());
        run->module.slots[k].storeOffset = offset;
        storage::XmsCopyToBlock(*run, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                run->stores.sampleStore, static_cast<std::uint32_t>(offset));
    }

    std::vector<std::uint8_t> WriteYm5() {
        WriteYm5Head(*run, file);
        writes.clear(); // keep the register writes only
        AppendYm5Registers(*run, file);
        return kovax::test::ReadBytes(file);
    }
};

std::string Tail(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return std::string(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
}

TEST(Ym5Writer, DigidrumBlockTextsRegistersAndEndMarker) {
    WriterRun t(3000);
    std::vector<std::uint8_t> first(1000, 0x00);
    first[1] = 0x7F;
    first[2] = 0x80;
    first[3] = 0xFF;
    t.Slot(1, first, 0);
    t.Slot(2, std::vector<std::uint8_t>(500, 0x40), 1000);
    t->ymHeader.drumCount = SwapBytes16(2);
    std::vector<std::uint8_t> ym = t.WriteYm5();

    ASSERT_EQ(ym.size(), 49603u);
    EXPECT_EQ(std::vector<std::uint8_t>(ym.begin() + 34, ym.begin() + 42),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x03, 0xE8, 0x80, 0xFF, 0x00, 0x7F}));
    EXPECT_EQ(std::vector<std::uint8_t>(ym.begin() + 1038, ym.begin() + 1043),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xF4, 0xC0}));
    const std::size_t title = 34 + 1508;
    EXPECT_EQ(std::string(ym.begin() + title, ym.begin() + title + 7), std::string("Drums\0\0", 7));
    const std::size_t data = title + 6 + 1 + 50;
    EXPECT_EQ(std::string(ym.begin() + title + 7, ym.begin() + data - 1),
              "Converted from a mod by KOVAX. Use linear volume!");
    EXPECT_EQ(ym[data - 1], 0);
    // Register by register: R0 of every frame, then R1 of every frame...
    EXPECT_EQ(ym[data + 0], 0);
    EXPECT_EQ(ym[data + 2999], static_cast<std::uint8_t>(2999));
    EXPECT_EQ(ym[data + 3000], 16);
    EXPECT_EQ(ym[data + 15 * 3000 + 5], static_cast<std::uint8_t>(5 + 240));
    EXPECT_EQ(Tail(ym, 4), "End!");
    std::vector<std::size_t> expected(11, 4096);
    expected.push_back(2944);
    expected.push_back(4);
    EXPECT_EQ(t.writes, expected);
}

TEST(Ym5Writer, WholeBuffersOnlyAndNoFrames) {
    {
        WriterRun t(256);
        t.WriteYm5();
        EXPECT_EQ(t.writes, (std::vector<std::size_t>{4096, 4}));
    }
    {
        WriterRun t(0);
        t->settings.songTitle = "";
        std::vector<std::uint8_t> ym = t.WriteYm5();
        EXPECT_EQ(ym.size(), 34u + 1 + 1 + 50 + 4);
        EXPECT_EQ(ym[34], 0); // digidrums off: the title begins right after the header
        EXPECT_EQ(t.writes, std::vector<std::size_t>{4});
    }
}

TEST(Ym5Writer, ReplacesAnExistingFile) {
    WriterRun t(1);
    kovax::test::WriteBytes(t.file, std::vector<std::uint8_t>(100000, 0xAA));
    EXPECT_EQ(t.WriteYm5().size(), 34u + 6 + 1 + 50 + 16 + 4);
}

TEST(Ym3bWriter, FourteenRegistersAndTheLoopFrame) {
    WriterRun t(3000);
    t->ymHeader.loopFrame = SwapBytes32(0x01020304);
    WriteYm3bFile(*t, t.file);
    std::vector<std::uint8_t> ym = kovax::test::ReadBytes(t.file);
    ASSERT_EQ(ym.size(), 42008u);
    EXPECT_EQ(std::string(ym.begin(), ym.begin() + 4), "YM3b");
    EXPECT_EQ(ym[4 + 13 * 3000 + 7],
              static_cast<std::uint8_t>(7 + 13 * 16)); // R13, the last register
    EXPECT_EQ(std::vector<std::uint8_t>(ym.end() - 4, ym.end()),
              (std::vector<std::uint8_t>{4, 3, 2, 1}));
    std::vector<std::size_t> expected{4};
    expected.insert(expected.end(), 10, 4096);
    expected.push_back(1040);
    expected.push_back(4);
    EXPECT_EQ(t.writes, expected);

    WriterRun empty(0);
    WriteYm3bFile(*empty, empty.file);
    EXPECT_EQ(kovax::test::ReadBytes(empty.file),
              (std::vector<std::uint8_t>{'Y', 'M', '3', 'b', 0, 0, 0, 0}));
}

TEST(Writers, AFullDiskIsError101) {
    WriterRun t(10);
    try {
        WriteYm5Head(*t, "/dev/full");
        FAIL() << "no error";
    } catch (const platform::IoError& e) {
        EXPECT_EQ(e.code(), 101);
    }
}

} // namespace
} // namespace kovax::ym
