// The command line as a musician types it: a module is never taken for the
// output, file names never for switches, and what follows the two file names
// is a switch only when it begins with '-' or '/'.
#include "kovax_runner.h"
#include "support/tracker_modules.h"
#include "xmbuild/it_builder.h"
#include "xmbuild/mod_builder.h"
#include "xmbuild/s3m_builder.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

const std::string kIsAModule = "  *** The output file is a module; it is not overwritten.";
const std::string kSwitchesAfter = "  *** Switches go after the two file names.";

// Title, author and comment of an unpacked YM5 file without digidrums: the
// three texts, each ended by a zero byte, after the 34 bytes of its header.
std::vector<std::string> SongTexts(const std::vector<std::uint8_t>& ym) {
    std::vector<std::string> texts;
    std::size_t at = 34;
    for (int k = 0; k < 3 && at < ym.size(); ++k) {
        std::size_t end = at;
        while (end < ym.size() && ym[end] != 0) {
            ++end;
        }
        texts.emplace_back(ym.begin() + static_cast<std::ptrdiff_t>(at),
                           ym.begin() + static_cast<std::ptrdiff_t>(end));
        at = end + 1;
    }
    return texts;
}

TEST(Arguments, AWildcardOfThreeModulesOverwritesNone) {
    // "kovax *.xm" in a folder of 2force.xm, dali.xm and satisfy.xm.
    for (const bool packing : {true, false}) {
        SCOPED_TRACE(packing ? "packing" : "not packing");
        Kovax k;
        std::vector<std::string> listing{"2force.xm", "dali.xm", "satisfy.xm"};
        if (!packing) {
            k.WithoutArchiver();
            listing.insert(listing.begin() + 1, "bin");
        }
        std::vector<std::vector<std::uint8_t>> modules;
        for (const char* name : {"2force", "dali", "satisfy"}) {
            XmModule m = SmallModule();
            m.name = name;
            modules.push_back(BuildXm(m));
            k.Write(std::string(name) + ".xm", modules.back());
        }
        const CommandResult r = k.Run({"2force.xm", "dali.xm", "satisfy.xm"});
        EXPECT_EQ(r.out, Lines({kBanner, kGoOn, kIsAModule}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(k.Read("2force.xm"), modules[0]);
        EXPECT_EQ(k.Read("dali.xm"), modules[1]);
        EXPECT_EQ(k.Read("satisfy.xm"), modules[2]);
        EXPECT_EQ(k.Listing(), listing);
    }
}

TEST(Arguments, NoModuleFormatIsTakenForTheOutput) {
    std::vector<std::uint8_t> mod6 = BuildMod(TrackerMod(6));   // "6CHN"
    std::vector<std::uint8_t> mod16 = BuildMod(TrackerMod(16)); // "16CH"
    ModModule flt = TrackerMod();
    flt.tag = "FLT4";
    ModModule cn = TrackerMod();
    cn.tag = "10CN";
    XmModule upper = SmallModule();
    upper.idText = "EXTENDED MODULE: ";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> output;
        bool isModule;
    } cases[] = {
        {"an XM", BuildXm(SmallModule()), true},
        {"an XM whose identification text is upper case", BuildXm(upper), true},
        {"a ProTracker MOD (M.K.)", BuildMod(TrackerMod()), true},
        {"a 6-channel MOD", mod6, true},
        {"a 16-channel MOD", mod16, true},
        {"a StarTrekker MOD", BuildMod(flt), true},
        {"a MOD tagged 10CN", BuildMod(cn), true},
        {"an S3M", BuildS3m(TrackerS3m()), true},
        {"an IT", BuildIt(TrackerIt()), true},
        // What only looks like one is overwritten.
        {"a file that ends just before a MOD's tag", {mod6.begin(), mod6.begin() + 1083}, false},
        {"the identification text without its blank",
         {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e', ':'},
         false},
        {"an empty file", {}, false},
        {"a YM file", {'Y', 'M', '5', '!', 'L', 'e', 'O', 'n', 'A', 'r', 'D', '!'}, false},
    };
    // A MOD tag one byte off its place, an S3M's and an IT's too.
    std::vector<std::uint8_t> shifted(1100, 0);
    std::copy(mod6.begin() + 1080, mod6.begin() + 1084, shifted.begin() + 1081);
    std::copy_n("SCRM", 4, shifted.begin() + 45);
    std::copy_n("IMPM", 4, shifted.begin() + 1);
    for (const bool packing : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (packing ? ", packing" : ""));
            Kovax k;
            if (!packing) {
                k.WithoutArchiver();
            }
            k.WriteModule("song.xm", SmallModule());
            k.Write("out.ym", c.output);
            const CommandResult r = k.Run({"song.xm", "out.ym"});
            if (c.isModule) {
                EXPECT_EQ(r.out, Lines({kBanner, kGoOn, kIsAModule}));
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(k.Read("out.ym"), c.output);
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.out;
                EXPECT_NE(k.Read("out.ym"), c.output);
            }
        }
        Kovax k;
        k.WithoutArchiver();
        k.WriteModule("song.xm", SmallModule());
        k.Write("out.ym", shifted);
        EXPECT_EQ(k.Run({"song.xm", "out.ym"}).exitCode, 0);
    }
    // The same file as input and output keeps its own line, which comes first.
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    EXPECT_EQ(k.Run({"song.xm", "./song.xm"}).out,
              Lines({kBanner, kGoOn, "  *** Input and output are the same file."}));
}

TEST(Arguments, FileNamesThatAreSwitches) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"song.xm", "-report", "out.ym"}}, // the output named by a switch
        {{"-nopack", "song.xm", "out.ym"}}, // and the input
        {{"song.xm", "-Report"}},
        {{"song.xm", "-a"}}, // the author's switch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Kovax k;
        k.WriteModule("song.xm", SmallModule());
        const std::vector<std::string> before = k.Listing();
        const CommandResult r = k.Run(c.args);
        EXPECT_EQ(r.out, Lines({kBanner, kGoOn, kSwitchesAfter}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(k.Listing(), before); // no file named "-report", nor any other
    }
    // A file that really has such a name, written as README says.
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("-report.xm", SmallModule());
    const CommandResult r = k.Run({"./-report.xm", "./-nopack.ym", "-nopack"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(k.Exists("-nopack.ym"));
}

TEST(Arguments, OnlyWhatBeginsWithADashOrSlashIsASwitch) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("a.xm", SmallModule());
    // "kovax a.xm b.ym satisfy.xm": once the author "tisfy.xm".
    const CommandResult r = k.Run({"a.xm", "b.ym", "satisfy.xm", "/aMe", "nopack"});
    std::vector<std::string> lines{kBanner,
                                   kGoOn,
                                   kNoArchiver,
                                   "  *** No such parameter as SATISFY.XM.",
                                   "  *** No such parameter as NOPACK.",
                                   "#   :1",
                                   NameLine("Beep"),
                                   " Converting...",
                                   " Saving..."};
    EXPECT_EQ(r.out, Lines(lines));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SongTexts(k.Read("b.ym")),
              (std::vector<std::string>{"Small song", "Me",
                                        "Converted from a mod by KOVAX. Use linear volume!"}));
    const CommandResult plain = k.Run({"a.xm", "c.ym", "satisfy.xm"});
    EXPECT_EQ(SongTexts(k.Read("c.ym"))[1], ""); // the default author
}

// The two commands of README.md's "Converting many songs", run by the shell
// in a folder of two XM files and a MOD, with kovax and kovax-lha on PATH.
TEST(Arguments, TheReadmeCommandsConvertAFolder) {
    const std::string readme = ReadText(std::string(KOVAX_SOURCE_DIR) + "/README.md");
    const std::size_t section = readme.find("## Converting many songs");
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> blocks;
    for (std::size_t at = readme.find("```sh\n", section);
         at != std::string::npos && blocks.size() < 2; at = readme.find("```sh\n", at)) {
        at += 6;
        const std::size_t end = readme.find("```\n", at);
        blocks.push_back(readme.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(blocks.size(), 2u);
    const std::string programs = std::filesystem::path(KOVAX_EXE).parent_path().string();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(blocks[b]);
        TempDir dir;
        WriteBytes(dir.path / "one.xm", BuildXm(TrackerXm()));
        XmModule broken = TrackerXm();
        broken.channels = 6;
        broken.patterns = {EmptyPattern(4, 6)};
        broken.patterns[0].Set(0, 5, XmCell{49, 1, 0, 0, 0});
        WriteBytes(dir.path / "six.xm", BuildXm(broken)); // refused without -tracker
        WriteBytes(dir.path / "two.mod", BuildMod(TrackerMod()));
        Command command;
        command.argv = {"/bin/sh", "-c", blocks[b]};
        command.cwd = dir.path;
        command.env = {{"PATH", programs + ":/usr/bin:/bin"}};
        const CommandResult r = RunCommand(command);
        EXPECT_TRUE(ReadText(dir.path / "one.log").ends_with(" Saving...\n Packing...\n"))
            << ReadText(dir.path / "one.log");
        const std::vector<std::uint8_t> archive = ReadBytes(dir.path / "one.ym");
        ASSERT_GE(archive.size(), 7u);
        EXPECT_EQ(std::string(archive.begin() + 2, archive.begin() + 7), "-lh5-");
        if (b == 0) { // the loop: XM files only, the refused one named
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, "six.xm: exit code 1\n");
            EXPECT_FALSE(std::filesystem::exists(dir.path / "six.ym"));
            EXPECT_FALSE(std::filesystem::exists(dir.path / "two.ym"));
        } else { // xargs -P with -tracker: every module
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir.path / "six.ym"));
            EXPECT_TRUE(std::filesystem::exists(dir.path / "two.ym"));
        }
    }
}

} // namespace
} // namespace kovax::test
