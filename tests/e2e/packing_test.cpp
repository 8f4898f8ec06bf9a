// Packing with the real archiver: the converter finds kovax-lha beside itself,
// and the archive it leaves is read by kovax-lha, lhasa, jlha and ym2wav.
#include "kovax_runner.h"
#include "wav.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

// The complete output of a run of SmallModule that does not pack. Tests compare it as a whole, so
// an extra warning or a changed order fails them.
const std::vector<std::string> kRunLines = {
    kBanner, kGoOn, "#   :1", NameLine("Beep"), " Converting...", " Saving..."};

std::vector<std::string> PackedRunLines() {
    std::vector<std::string> lines = kRunLines;
    lines.push_back(" Packing...");
    return lines;
}

// Runs `tool args...` in `dir` and gives its result.
CommandResult Tool(const Kovax& k, std::vector<std::string> argv) {
    // The working directory is the test's own folder, so callers can pass plain names such as
    // "song.ym".
    Command command;
    command.argv = std::move(argv);
    command.cwd = k.dir.path;
    return RunCommand(command);
}

// The unpacked YM file of a -nopack run, to compare archives with.
std::vector<std::uint8_t> Unpacked(const XmModule& song) {
    // A separate Kovax keeps plain.ym out of the caller's folder, where it would upset a listing.
    Kovax k;
    k.WriteModule("song.xm", song);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(k.Run({"song.xm", "plain.ym", "-nopack"}).exitCode, 0);
    return k.Read("plain.ym");
}

TEST(Packing, ADefaultRunPacksWithTheArchiverBesideKovax) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    CommandResult r = k.Run({"song.xm", "song.ym"});
    EXPECT_EQ(r.out, Lines(PackedRunLines()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(k.Exists("!!tmpym.bin"));
    const std::vector<std::uint8_t> archive = k.Read("song.ym");
    // Stops here on a short file, since the checks below index up to byte 20.
    ASSERT_GT(archive.size(), 30u);
    EXPECT_EQ(std::string(archive.begin() + 2, archive.begin() + 7), "-lh5-");
    EXPECT_EQ(archive[20], 0);      // header level 0
    // In a level 0 header this byte leaves out itself and the checksum byte: 22 fixed bytes plus
    // the 11 of the name give 33. An extended area would make it larger.
    EXPECT_EQ(archive[0], 22 + 11); // generic: no extended area after "!!tmpym.bin"

    fs::create_directory(k.Path("out"));
    // Extracting inside "out" keeps the member apart from the run's own files, hence the "../"
    // before the archive name.
    Command extract;
    extract.argv = {KOVAX_LHA_EXE, "x", "../song.ym"};
    extract.cwd = k.dir.path / "out";
    ASSERT_EQ(RunCommand(extract).exitCode, 0);
    EXPECT_EQ(k.Read("out/!!tmpym.bin"), Unpacked(SmallModule()));
}

TEST(Packing, OutsideReadersAcceptTheArchive) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    ASSERT_EQ(k.Run({"song.xm", "song.ym"}).exitCode, 0);
    // One reader is enough for the test to count; it is skipped only when neither could be tried.
    bool any = false;
    if (HaveTool("lhasa")) {
        any = true;
        CommandResult t = Tool(k, {FindTool("lhasa"), "t", "song.ym"});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        // The member's contents go to standard output, so p.out holds the YM file's bytes and can
        // be compared directly.
        CommandResult p = Tool(k, {FindTool("lhasa"), "-pq", "song.ym"});
        EXPECT_EQ(std::vector<std::uint8_t>(p.out.begin(), p.out.end()), Unpacked(SmallModule()));
    }
    if (HaveTool("jlha")) {
        any = true;
        CommandResult t = Tool(k, {FindTool("jlha"), "t", "song.ym"});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        // An exit code of 0 is not enough here: the tool must also say that it tested something.
        EXPECT_NE(t.out.find("Tested"), std::string::npos) << t.out;
    }
    if (!any) {
        GTEST_SKIP() << "neither lhasa nor jlha is installed";
    }
}

TEST(Packing, ThePlayerPlaysThePackedFileLikeTheUnpackedOne) {
    if (!HaveTool("ym2wav")) {
        GTEST_SKIP() << "ym2wav (Debian package stymulator) is not installed";
    }
    Kovax k;
    XmModule song = SmallModule();
    // A full pattern of 64 rows gives the player several seconds of sound to compare.
    song.patterns[0] = EmptyPattern(64);
    song.patterns[0].Set(0, 0, XmCell{49, 1, 0, 4, 0x46});
    k.WriteModule("song.xm", song);
    ASSERT_EQ(k.Run({"song.xm", "packed.ym"}).exitCode, 0);
    ASSERT_EQ(k.Run({"song.xm", "plain.ym", "-nopack"}).exitCode, 0);
    ASSERT_EQ(Tool(k, {FindTool("ym2wav"), "packed.ym", "packed.wav"}).exitCode, 0);
    ASSERT_EQ(Tool(k, {FindTool("ym2wav"), "plain.ym", "plain.wav"}).exitCode, 0);
    const auto packed = k.Read("packed.wav");
    auto wav = ReadWav(packed);
    ASSERT_TRUE(wav.has_value());
    // 64 rows of 6 frames make 384 frames, at 50 a second 7.68 seconds. The tolerance is 1024
    // samples plus one frame.
    EXPECT_NEAR(wav->Seconds(), 384 / 50.0, 1024.0 / wav->sampleRate + 1 / 50.0);
    // Both runs convert the same song, so the two WAV files must agree byte for byte.
    EXPECT_EQ(packed, k.Read("plain.wav"));
}

TEST(Packing, NopackWithAnArchiverWritesUnpackedWithoutAWarning) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    // The mixed case is deliberate: other tests write "-nopack", and both spellings must work.
    CommandResult r = k.Run({"song.xm", "song.ym", "-NoPack"});
    EXPECT_EQ(r.out, Lines(kRunLines));
    EXPECT_EQ(k.Read("song.ym"), Unpacked(SmallModule()));
}

TEST(Packing, AnOldOutputFileIsReplacedByTheArchive) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    // An old archive with another member: packing into it would keep that member.
    k.Write("other.bin", {1, 2, 3});
    // The old file must be a real archive, or the check for a kept member would prove nothing.
    ASSERT_EQ(Tool(k, {KOVAX_LHA_EXE, "a", "song.ym", "other.bin"}).exitCode, 0);
    ASSERT_EQ(k.Run({"song.xm", "song.ym"}).exitCode, 0);
    CommandResult list = Tool(k, {KOVAX_LHA_EXE, "l", "song.ym"});
    EXPECT_NE(list.out.find("!!tmpym.bin"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("other.bin"), std::string::npos) << list.out;
}

TEST(Packing, AnOutputNameBeginningWithADash) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    // The name must be taken as the output file and not as an unknown option, both by the
    // converter and when it packs.
    CommandResult r = k.Run({"song.xm", "-song.ym"});
    EXPECT_EQ(r.out, Lines(PackedRunLines()));
    ASSERT_TRUE(k.Exists("-song.ym"));
    // The "./" keeps the archiver from reading the name as an option in this direct call.
    EXPECT_EQ(Tool(k, {KOVAX_LHA_EXE, "t", "./-song.ym"}).exitCode, 0);
    // Nothing but input and output remains, so the temporary file is gone too.
    EXPECT_EQ(k.Listing(), (std::vector<std::string>{"-song.ym", "song.xm"}));
}

} // namespace
} // namespace kovax::test
