/*
 * Checks the example song and the xmcompose program that compiles it. Compose runs the program as
 * a separate process, so exit codes, output text and written files can be tested as a user sees
 * them. One test instead parses the song text in this process and inspects the resulting module.
 * Files made along the way go into a TempDir, and the checked-in examples are only read.
 */
#include "support/run_command.h"
#include "xmbuild/xm_builder.h"
#include "xmcompose/song_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

using namespace kovax::xmbuild;

const std::string kExamples = std::string(KOVAX_SOURCE_DIR) + "/examples/";

// The program path goes first in argv and the caller's arguments follow in order, so args holds
// just what a user would type after the program name.
CommandResult Compose(const std::vector<std::string>& args) {
    Command command;
    command.argv = {XMCOMPOSE_EXE};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    return RunCommand(command);
}

TEST(DemoSong, CompilesToTheCheckedInModule) {
    TempDir dir;
    const CommandResult run = Compose({kExamples + "demo.song", dir / "demo.xm"});
    // Stops here on failure, since the comparison below needs the file that a successful run
    // writes.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::vector<std::uint8_t> built = ReadBytes(dir / "demo.xm");
    const std::vector<std::uint8_t> checkedIn = ReadBytes(kExamples + "demo.xm");
    // Counts the bytes both files share from the start. The files are equal only if the count
    // reaches both ends: with 100 bytes built and 120 checked in, a full match of the first 100
    // still fails.
    std::size_t same = 0;
    while (same < built.size() && same < checkedIn.size() && built[same] == checkedIn[same]) {
        ++same;
    }
    EXPECT_TRUE(same == built.size() && same == checkedIn.size())
        << "examples/demo.xm is not what examples/demo.song compiles to: " << built.size()
        << " bytes built, " << checkedIn.size() << " checked in, first difference at offset "
        << same << ". Compile the song again and check demo.xm in with it (examples/README.md).";
}

// What the converter relies on when it plays the song: every instrument is a digidrum
// slot of its own number, the drum channel plays the drums, and the song loops back
// to a later position.
TEST(DemoSong, SuitsTheConverter) {
    const XmModule song = xmcompose::ParseSong(ReadText(kExamples + "demo.song"));
    // Fatal on a mismatch, because the loop below reads channel 3 of each row.
    ASSERT_EQ(song.channels, 4);
    EXPECT_LE(song.instruments.size(), 15u);
    for (const XmInstrument& instrument : song.instruments) {
        SCOPED_TRACE(instrument.name);
        // Fatal too, as samples[0] is read next and again in the length check at the end.
        ASSERT_EQ(instrument.samples.size(), 1u);
        EXPECT_EQ(instrument.samples[0].type & kXmSample16Bit, 0);
        EXPECT_LE(instrument.samples[0].pcm8.size(), 32000u);
    }
    EXPECT_GT(song.restart, 0);
    EXPECT_LT(song.restart, song.orders.size());
    // Indexed by instrument number, which starts at 1, hence the extra element. Slot 0 stays
    // unused, and the drum in slot i is instruments[i - 1].
    std::vector<int> drumsPlayed(song.instruments.size() + 1, 0);
    for (const XmPattern& pattern : song.patterns) {
        for (std::size_t row = 0; row < pattern.rows; ++row) {
            const XmCell& drum = pattern.At(row, 3);
            if (drum.note != 0) {
                ASSERT_NE(drum.instrument, 0) << "a drum note without its drum, row " << row;
                ++drumsPlayed[drum.instrument];
            }
        }
    }
    int kinds = 0;
    for (std::size_t i = 1; i < drumsPlayed.size(); ++i) {
        if (drumsPlayed[i] > 0) {
            ++kinds;
            // Only drums that the song plays must have 1000 bytes; an unused instrument may be
            // shorter.
            EXPECT_GE(song.instruments[i - 1].samples[0].pcm8.size(), 1000u)
                << "drum " << song.instruments[i - 1].name << " is too short to be heard";
        }
    }
    EXPECT_EQ(kinds, 2); // the kick and the snare
}

TEST(Xmcompose, ReportsMistakesWithTheirLineAndExitCode) {
    TempDir dir;
    WriteText(dir / "bad.song", "order 0\npattern 0 rows 4\n02 | H-4 .. ... ... | | |\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Exit code 1 covers a mistake in the song and a wrong argument count, 2 a song file that
    // cannot be read. An empty err means that the text is not compared in full and need only name
    // the missing file.
    const Case cases[] = {
        {{dir / "bad.song", dir / "bad.xm"},
         1,
         "xmcompose: " + (dir / "bad.song") +
             ":3: channel 0: \"H-4\" is no note (C-4, C#4, === for key-off, ... for none)\n"},
        {{dir / "missing.song", dir / "out.xm"}, 2, ""},
        {{dir / "bad.song"}, 1, "usage: xmcompose <song text> <module.xm>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const CommandResult run = Compose(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_NE(run.err.find("missing.song"), std::string::npos) << run.err;
        }
    }
    // A failed run must leave no module behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.xm"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xm"));
}

} // namespace
} // namespace kovax::test
