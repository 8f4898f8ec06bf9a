// Whole conversions of a module whose cells hold every extreme value: notes
// 98 to 255, instruments far above the count, every volume byte, effect and
// parameter. Under the sanitizers this shows that no table, voice or cell is
// ever read outside its bounds.
#include "driver/driver.h"
#include "support/run_command.h"
#include "support/test_run.h"
#include "support/xm_builder.h"

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

using namespace kovax::test;

XmModule DamagedModule() {
    XmModule m;
    m.orders = {0, 1, 2, 3, 250}; // the file holds no pattern 250
    m.restart = 200;              // beyond the song
    m.tempo = 1;
    std::uint32_t x = 12345; // a fixed sequence, so every run sees the same cells
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(x >> 16);
    };
    for (int p = 0; p < 4; ++p) {
        XmPattern pattern = EmptyPattern(256);
        for (std::size_t row = 0; row < 256; ++row) {
            for (std::size_t ch = 0; ch < 4; ++ch) {
                XmCell cell{next(), next(), next(), next(), next()};
                if (p == 0) {
                    // Every value of each field in turn, effects 0 to 255 with extreme parameters.
                    cell =
                        XmCell{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(255 - row),
                               static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row),
                               static_cast<std::uint8_t>(ch % 2 == 0 ? 0xFF : 0x00)};
                }
                if (cell.effect == 13 || cell.effect == 15) {
                    cell.effect = 14; // keep the song from breaking or slowing to a crawl
                }
                pattern.Set(row, ch, cell);
            }
        }
        m.patterns.push_back(pattern);
    }
    for (int i = 0; i < 3; ++i) {
        XmInstrument inst;
        inst.name = "drum";
        XmSample s;
        s.pcm8.assign(64, static_cast<std::int8_t>(i * 40));
        s.volume = static_cast<std::uint8_t>(i == 2 ? 255 : 64); // a volume far beyond 64
        inst.samples.push_back(s);
        m.instruments.push_back(inst);
    }
    return m;
}

TEST(DamagedModule, ConvertsUnderEverySwitchSet) {
    TempDir dir;
    WriteBytes(dir / "damaged.xm", BuildXm(DamagedModule()));
    const std::vector<std::vector<std::string>> switchSets = {
        {},
        {"-ddchnxm0", "-ddchnym2"},
        {"-ddchnxm1", "-ddchnym1", "-logvol"},
        {"-ddchnxm2", "-freqtorvik", "-oldmodvib"},
        {"-ddchnxm3", "-ym3b"},
    };
    for (const auto& switches : switchSets) {
        TestRun t;
        t->args = {dir / "damaged.xm", dir / "out.ym", "-nopack"};
        t->args.insert(t->args.end(), switches.begin(), switches.end());
        EXPECT_EQ(driver::KovaxMain(*t), 0) << t.TakeOutput();
        // Notes of 128 and more cannot be stored in the full cell form, so the
        // decoded song differs from the one built; it must still be whole.
        EXPECT_GE(t->writerFrames, 5 * 256);
        EXPECT_EQ(ym::SwapBytes32(t->ymHeader.loopFrame), 0u);
        const std::size_t registers = t->settings.writeYm3b ? 14 : 16;
        const std::size_t size = ReadBytes(dir / "out.ym").size();
        EXPECT_GE(size, registers * static_cast<std::size_t>(t->writerFrames) + 8);
    }
}

} // namespace
} // namespace kovax::engine::test
