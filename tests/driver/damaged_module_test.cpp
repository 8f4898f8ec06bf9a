// Whole conversions of a module whose cells hold every extreme value: notes
// 98 to 255, instruments far above the count, every volume byte, effect and
// parameter. Under the sanitizers this shows that no table, voice or cell is
// ever read outside its bounds.
#include "driver/driver.h"
#include "platform/endian.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace kovax::driver {
namespace {

using namespace kovax::xmbuild;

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
    const std::vector<std::uint8_t> module = BuildXm(DamagedModule());
    const std::vector<std::vector<std::string>> switchSets = {
        {},
        {"-ddchnxm0", "-ddchnym2"},
        {"-ddchnxm1", "-ddchnym1", "-logvol"},
        {"-ddchnxm2", "-freqtorvik", "-oldmodvib"},
        {"-ddchnxm3", "-ym3b"},
    };
    for (const auto& switches : switchSets) {
        SCOPED_TRACE(switches.empty() ? "no switches" : switches.back());
        std::ostringstream out;
        std::istringstream in;
        platform::Console console{&out, &in};
        const std::optional<std::vector<std::uint8_t>> ym =
            ConvertInMemory("damaged.xm", module, switches, console);
        ASSERT_TRUE(ym) << out.str();
        ASSERT_GE(ym->size(), 8u) << out.str();
        const std::span<const std::uint8_t> bytes(*ym);
        const bool ym3b = std::ranges::find(switches, "-ym3b") != switches.end();
        // The frame count and the loop frame as a player reads them: from the
        // YM5 header, or from the size and the trailer of a YM3b file.
        std::size_t frames = 0;
        std::uint32_t loopFrame = 0;
        std::size_t registers = 16;
        if (ym3b) {
            ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "YM3b");
            registers = 14;
            EXPECT_EQ((ym->size() - 8) % registers, 0u);
            frames = (ym->size() - 8) / registers;
            loopFrame = platform::Le32(bytes.last<4>());
        } else {
            ASSERT_GE(ym->size(), 34u);
            ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "YM5!");
            frames = platform::Be32(bytes.subspan<12, 4>());
            loopFrame = platform::Be32(bytes.subspan<28, 4>());
            EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "End!");
        }
        // Notes of 128 and more cannot be stored in the full cell form, so the
        // decoded song differs from the one built; it must still be whole.
        EXPECT_GE(frames, 5u * 256);
        EXPECT_EQ(loopFrame, 0u);
        EXPECT_GE(ym->size(), registers * frames + 8);
    }
}

} // namespace
} // namespace kovax::driver
