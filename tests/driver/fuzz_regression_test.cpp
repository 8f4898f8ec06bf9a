// Replays the conversion fuzz target's seed corpus and every input it ever
// failed on through the harness the fuzz target runs, and shows that the
// harness's check of a YM file finds a file that disagrees with its header.
#include "convert_harness.h"
#include "driver/driver.h"
#include "platform/endian.h"
#include "platform/io_error.h"
#include "support/run_command.h"
#include "xmbuild/xm_builder.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TEST(FuzzRegression, Convert) {
    int inputs = 0;
    for (const fs::path& dir :
         {fs::path(KOVAX_SOURCE_DIR) / "fuzz/corpus/convert_fuzz",
          fs::path(KOVAX_SOURCE_DIR) / "tests/driver/fuzz_findings/convert_fuzz"}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::optional<std::string> problem = ConvertInput(test::ReadBytes(entry.path()));
            EXPECT_FALSE(problem) << entry.path() << ": " << problem.value_or("");
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

TEST(FuzzRegression, SwitchBytes) {
    EXPECT_EQ(ConvertSwitches(0, 0), (std::vector<std::string>{"-nopack", "-report"}));
    EXPECT_EQ(ConvertSwitches(0xFF, 0x93),
              (std::vector<std::string>{"-nopack", "-ym3b", "-oldmodvib", "-freqtorvik", "-logvol",
                                        "-ddchnxm3", "-ddchnym9", "-nodigi", "-promptauthor",
                                        "-report"}));
    EXPECT_EQ(ConvertSwitches(0x30, 0x0A),
              (std::vector<std::string>{"-nopack", "-ddchnxm0", "-ddchnym0", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x30, 0xF9),
              (std::vector<std::string>{"-nopack", "-ddchnxm9", "-ddchnym5", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x00, 0x03),
              (std::vector<std::string>{"-nopack", "-channels0,1,2,3", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x01, 0x9D),
              (std::vector<std::string>{"-nopack", "-ym3b", "-channels0,7", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x40, 0x1C),
              (std::vector<std::string>{"-nopack", "-nodigi", "-channels7", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x00, 0x43),
              (std::vector<std::string>{"-nopack", "-channels0,1,2,32768", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x00, 0x21),
              (std::vector<std::string>{"-nopack", "-channels0,255", "-report"}));
    EXPECT_EQ(ConvertSwitches(0x00, 0xE0),
              (std::vector<std::string>{"-nopack", "-channels65534", "-report"}));
}

TEST(FuzzRegression, InputsTooShortForTheSwitchBytesAreSkipped) {
    EXPECT_FALSE(ConvertInput({}));
    EXPECT_FALSE(ConvertInput(Bytes{0x01}));
}

TEST(FuzzRegression, ARefusedOrCutModuleKeepsThePromise) {
    xmbuild::XmModule song;
    song.orders = {0};
    song.patterns.push_back(xmbuild::EmptyPattern(4));
    Bytes input{0x00, 0x00};
    const Bytes xm = xmbuild::BuildXm(song);
    // Cut inside the patterns: error 100 for the module that ends early.
    input.insert(input.end(), xm.begin(), xm.end() - 3);
    std::ostringstream out;
    std::istringstream in;
    platform::Console console{&out, &in};
    try {
        driver::ConvertInMemory("in.xm", std::span(input).subspan(2), ConvertSwitches(0, 0),
                                console);
        ADD_FAILURE() << "the cut module converted";
    } catch (const platform::IoError& error) {
        EXPECT_EQ(error.code(), 100);
        EXPECT_STREQ(error.what(), "read past the end of in.xm");
    }
    EXPECT_FALSE(ConvertInput(input));
    // Not an XM file: refused.
    EXPECT_FALSE(ConvertInput(Bytes{0x00, 0x00, 'n', 'o', 't', ' ', 'x', 'm'}));
}

// A song with one digidrum and a note for it, converted in memory.
Bytes Converted(const std::vector<std::string>& switches) {
    xmbuild::XmModule song;
    song.orders = {0};
    song.patterns.push_back(xmbuild::EmptyPattern(8));
    song.patterns[0].Set(0, 3, xmbuild::XmCell{xmbuild::Note("C-4"), 1, 0, 0, 0});
    xmbuild::XmInstrument drum;
    drum.name = "kick";
    xmbuild::XmSample sample;
    sample.pcm8.assign(100, 20);
    drum.samples.push_back(sample);
    song.instruments.push_back(drum);
    std::ostringstream out;
    std::istringstream in;
    platform::Console console{&out, &in};
    const Bytes xm = xmbuild::BuildXm(song);
    std::optional<Bytes> ym = driver::ConvertInMemory("song.xm", xm, switches, console);
    if (!ym) {
        ADD_FAILURE() << out.str();
        return {};
    }
    return *ym;
}

TEST(FuzzRegression, TheYmFileCheckFindsAFileThatDisagreesWithItsHeader) {
    const Bytes ym5 = Converted({"-ddchnxm3"});
    ASSERT_GT(ym5.size(), 34u + 4 + 100);
    ASSERT_EQ(platform::Be16(std::span(ym5).subspan<20, 2>()), 1); // the digidrum is in the file
    const std::uint32_t frames = platform::Be32(std::span(ym5).subspan<12, 4>());
    ASSERT_GT(frames, 0u);
    EXPECT_EQ(CheckYmFile(ym5, false), std::nullopt);

    const std::function<void(Bytes&)> faults[] = {
        [](Bytes& b) { b.erase(b.end() - 5); },     // a register byte short
        [](Bytes& b) { b.insert(b.end() - 4, 0); }, // a register byte too many
        [](Bytes& b) { ++b[15]; },                  // one frame more counted
        [](Bytes& b) { --b[15]; },                  // one frame fewer counted
        [frames](Bytes& b) {                        // the loop at the end
            platform::PutBe32(std::span(b).subspan<28, 4>(), frames);
        },
        [](Bytes& b) { ++b[37]; },               // a longer digidrum
        [](Bytes& b) { b.back() = '?'; },        // no end marker
        [](Bytes& b) { b.resize(20); },          // cut in the header
        [](Bytes& b) { b.resize(34 + 4 + 50); }, // cut in the digidrum
        [](Bytes& b) { b[0] = 'X'; },            // no tag
    };
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        Bytes damaged = ym5;
        faults[i](damaged);
        EXPECT_NE(CheckYmFile(damaged, false), std::nullopt) << "fault " << i;
    }
    EXPECT_NE(CheckYmFile(ym5, true), std::nullopt); // a YM5 file is no YM3b file

    const Bytes ym3b = Converted({"-ddchnxm3", "-ym3b"});
    ASSERT_EQ((ym3b.size() - 8) % 14, 0u);
    EXPECT_EQ(CheckYmFile(ym3b, true), std::nullopt);
    EXPECT_NE(CheckYmFile(ym3b, false), std::nullopt);
    Bytes cut = ym3b;
    cut.erase(cut.begin() + 4);
    EXPECT_NE(CheckYmFile(cut, true), std::nullopt);
    Bytes loop = ym3b;
    platform::PutLe32(std::span(loop).last<4>(),
                      static_cast<std::uint32_t>((loop.size() - 8) / 14));
    EXPECT_NE(CheckYmFile(loop, true), std::nullopt);
}

} // namespace
} // namespace kovax::fuzz
