// The bundled example song converts to its checked-in YM5 file, and a real
// YM player plays that file for the song's length.
#include "kovax_runner.h"
#include "wav.h"

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// Guards the converter with a stored result: one test converts demo.xm and compares the output
// byte by byte with demo.ym, the other has ym2wav play that stored file and measures the sound.
// Only the first test runs kovax.
const std::string kExamples = std::string(KOVAX_SOURCE_DIR) + "/examples/";

TEST(ExampleSong, ConvertsToTheCheckedInYmFile) {
    Kovax k;
    k.Write("demo.xm", ReadBytes(kExamples + "demo.xm"));
    CommandResult r = k.Run({"demo.xm", "demo.ym", "-nopack", "-ddchnxm3"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::uint8_t> got = k.Read("demo.ym");
    const std::vector<std::uint8_t> want = ReadBytes(kExamples + "demo.ym");
    // Equal sizes must be certain before the loop uses one index for both files.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i
                                   << " (regenerate examples/demo.ym as examples/README.md says "
                                      "only when the change is intended)";
    }
}

TEST(ExampleSong, PlaysForItsLength) {
    if (!HaveTool("ym2wav")) {
        GTEST_SKIP() << "ym2wav (Debian package stymulator) is not installed";
    }
    TempDir dir;
    Command play;
    play.argv = {FindTool("ym2wav"), kExamples + "demo.ym", dir / "demo.wav"};
    CommandResult p = RunCommand(play);
    ASSERT_EQ(p.exitCode, 0) << p.out;
    auto wav = ReadWav(ReadBytes(dir / "demo.wav"));
    ASSERT_TRUE(wav.has_value());
    const std::vector<std::uint8_t> ym = ReadBytes(kExamples + "demo.ym");
    // Both header numbers have their high byte first; 1728 frames are stored as 00 00 06 C0.
    const double frames = ym[12] << 24 | ym[13] << 16 | ym[14] << 8 | ym[15];
    const double rate = ym[26] << 8 | ym[27];
    EXPECT_EQ(frames, 1728);
    // The sound may differ from frames / rate by 1024 samples plus one frame.
    EXPECT_NEAR(wav->Seconds(), frames / rate, 1024.0 / wav->sampleRate + 1.0 / rate);
}

} // namespace
} // namespace kovax::test
