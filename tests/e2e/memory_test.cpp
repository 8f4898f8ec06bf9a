// End-to-end runs with a small or missing extended memory (KOVAX_XMS_KB).
#include "kovax_runner.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// Each case compares the whole output, so both the wording and the order of the messages count. In
// the cases that convert, the run goes on past the memory check to a saved file.
TEST(ExtendedMemory, SettingsReproduceSmallAndMissingMemory) {
    const std::string patterns = "  *** Not enough XMS... all patterns may not fit in memory.";
    const std::string samples = "  *** Not enough XMS... all samples may not fit in memory.";
    const std::string noFrames = "  *** F.U.K.!! #160 (XMS errorcode)";
    struct Case {
        const char* setting;
        std::vector<std::string> lines; // after the banner and the go-on line
        // In the "1000" case the patterns want 1300 and take all 1000, so the samples find 0. At
        // 3000 both wants fit (1300 + 200 = 1500), yet the run still stops. The limit lies 2048
        // above that 1500: 3547 fails and 3548 converts. A setting that is not a number is
        // reported, and the run converts all the same.
        bool converts;
    } cases[] = {
        {"none", {"  *** No XMS driver found."}, false},
        {"0",
         {patterns, "      MeWants: 00001300 NowIGots: 00000", samples,
          "      MeWants: 0000200 NowIGots: 00000", noFrames},
         false},
        {"1000",
         {patterns, "      MeWants: 00001300 NowIGots: 00001000", samples,
          "      MeWants: 0000200 NowIGots: 00000", noFrames},
         false},
        {"3000", {noFrames}, false},
        {"3547", {noFrames}, false},
        {"3548", {}, true},
        {"plenty", {"  *** Invalid KOVAX_XMS_KB setting."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new Kovax for each case starts with an empty folder, so an out.ym from another case
        // cannot satisfy or spoil the Exists check.
        Kovax k;
        k.WithoutArchiver();
        k.env["KOVAX_XMS_KB"] = c.setting;
        k.WriteModule("song.xm", SmallModule());
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        // The archiver warning is expected only here: a run that stops for lack of memory ends
        // before it would be printed.
        if (c.converts) {
            for (const char* line : {kNoArchiver, "#   :1"}) {
                lines.push_back(line);
            }
            lines.push_back(NameLine("Beep"));
            lines.push_back(" Converting...");
            lines.push_back(" Saving...");
        }
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, c.converts ? 0 : 1);
        EXPECT_EQ(k.Exists("out.ym"), c.converts);
    }
}

TEST(OutOfMemory, TheRunSaysSoAndEndsWithCode8LeavingNothing) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
    }
    // Half a megabyte above what the usage screen needs: the program starts,
    // but its 3.5 MB of extended memory cannot be had.
    Command usage;
    usage.argv = {KOVAX_EXE};
    const std::uint64_t start = StartingAddressSpace(usage);
    // A start of 0 would leave a limit of only 512 KB, and the test would no longer measure what
    // it means to.
    ASSERT_GT(start, 0u);
    for (const bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "packed" : "-nopack");
        Kovax k;
        k.WriteModule("song.xm", SmallModule());
        k.addressSpaceLimit = start + (512u << 10);
        const std::vector<std::string> args =
            pack ? std::vector<std::string>{"song.xm", "out.ym"}
                 : std::vector<std::string>{"song.xm", "out.ym", "-nopack"};
        const CommandResult r = k.Run(args);
        EXPECT_EQ(r.out, Lines({kBanner, kGoOn, "  *** Not enough memory."}));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 8);
        // The input alone remains: no partial output and no run folder.
        EXPECT_EQ(k.Listing(), std::vector<std::string>{"song.xm"});
    }
}

} // namespace
} // namespace kovax::test
