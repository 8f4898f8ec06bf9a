// Fault injection end to end: damaged input, file-system failures, and
// archivers that fail in every way. Each case checks the console, the exit
// code and what is left on disk.
#include "kovax_runner.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

// Two patterns and three instruments, one without samples and one with two.
XmModule RichModule(XmLayout* layout = nullptr, std::vector<std::uint8_t>* bytes = nullptr) {
    XmModule m;
    m.name = "Faults";
    m.orders = {0, 1};
    m.patterns = {EmptyPattern(8), EmptyPattern(4)};
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0, 0, 0});
    m.patterns[1].Set(1, 3, XmCell{50, 3, 0, 0, 0});
    XmInstrument a;
    a.name = "a";
    XmSample s;
    s.pcm8.assign(300, 5);
    a.samples = {s};
    XmInstrument none;
    none.name = "none";
    XmInstrument two;
    two.name = "two";
    two.samples = {s, s};
    m.instruments = {a, none, two};
    if (bytes != nullptr) {
        *bytes = BuildXm(m, layout);
    }
    return m;
}

std::string Tag(const std::vector<std::uint8_t>& file) {
    return file.size() < 4 ? "" : std::string(file.begin(), file.begin() + 4);
}

const std::vector<std::string> kReadLines = {"#   :1",         NameLine("a"), "#   :2",
                                             NameLine("none"), "#   :2",      NameLine("two")};

TEST(Faults, InputCutInsideEachPartIsAReadFailure) {
    XmLayout layout;
    std::vector<std::uint8_t> bytes;
    RichModule(&layout, &bytes);
    struct Case {
        const char* where;
        std::size_t cut;
        std::size_t linesBefore; // loader lines printed before the failure
    } cases[] = {
        {"song header", 100, 0},
        {"first pattern header", layout.patternHeader[0] + 5, 0},
        {"first packed data", layout.patternData[0] + 2, 0},
        {"second pattern header", layout.patternHeader[1] + 1, 0},
        {"second packed data", layout.patternData[1] + 1, 0},
        {"first instrument header", layout.instrumentHeader[0] + 20, 0},
        {"its sample header", layout.sampleHeader[0][0] + 10, 2},
        {"its sample data", layout.sampleData[0][0] + 100, 2},
        {"the empty instrument", layout.instrumentHeader[1] + 10, 2},
        {"the last instrument's first sample data", layout.sampleData[2][0] + 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Kovax k;
        k.WithoutArchiver();
        k.Write("song.xm", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.cut)});
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
        lines.insert(lines.end(), kReadLines.begin(),
                     kReadLines.begin() + static_cast<std::ptrdiff_t>(c.linesBefore));
        lines.push_back("  *** I/O error #100: read past the end of song.xm");
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, 100);
        EXPECT_FALSE(k.Exists("out.ym"));
    }
}

TEST(Faults, OutputThatCannotBeWritten) {
    struct Case {
        const char* what;
        std::string output;
        std::function<void(Kovax&)> setup;
        std::string report;
        int exitCode;
    } cases[] = {
        {"missing directory", "missing/out.ym", [](Kovax&) {},
         "  *** I/O error #3: cannot create missing/out.ym (No such file or directory)", 3},
        {"a directory of that name", "out.ym",
         [](Kovax& k) { fs::create_directory(k.Path("out.ym")); },
         "  *** I/O error #5: cannot create out.ym (Is a directory)", 5},
        {"read-only directory", "locked/out.ym",
         [](Kovax& k) {
             k.unprivileged = true;
             k.OpenDirectoryToAll();
             fs::create_directory(k.Path("locked"));
             fs::permissions(k.Path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
         },
         "  *** I/O error #5: cannot create locked/out.ym (Permission denied)", 5},
        {"a full disk", "/dev/full", [](Kovax&) {},
         "  *** I/O error #101: disk full while writing /dev/full", 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kovax k;
        k.WithoutArchiver();
        c.setup(k);
        k.WriteModule("song.xm", RichModule());
        CommandResult r = k.Run({"song.xm", c.output});
        std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
        lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
        lines.insert(lines.end(), {" Converting...", " Saving...", c.report});
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

TEST(Faults, APartlyWrittenFileStaysWhereItWasWritten) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", RichModule());
    k.fileSizeLimit = 100; // the disk fills up after 100 bytes
    CommandResult r = k.Run({"song.xm", "out.ym"});
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_NE(r.out.find("  *** I/O error #101: disk full while writing out.ym\n"),
              std::string::npos)
        << r.out;
    ASSERT_TRUE(k.Exists("out.ym"));
    EXPECT_EQ(fs::file_size(k.Path("out.ym")), 100u);
}

// A run with a stand-in archiver in the current directory.
struct ArchiverRun {
    Kovax k;
    CommandResult r;
    ArchiverRun(const std::string& script, const std::string& output = "out.ym") {
        k.WithoutArchiver();
        k.WriteScript("kovax-lha", script);
        k.WriteModule("song.xm", RichModule());
        r = k.Run({"song.xm", output});
    }
    std::vector<std::string> Expected(const std::vector<std::string>& packingLines) const {
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
        lines.insert(lines.end(), {" Converting...", " Saving...", " Packing..."});
        lines.insert(lines.end(), packingLines.begin(), packingLines.end());
        return lines;
    }
};

const std::string kPackingFailed = "  *** Packing failed. (Saving unpacked file!)";
// $5 is the archive, $6 the temporary file.
const std::string kMoveIntoArchive = "printf '%s\\n' \"$@\" > args.txt\nmv -- \"$6\" \"$5\"\n";

TEST(Faults, ArchiverBehaviours) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> lines; // after " Packing..."
        bool songUnderOutput;           // the unpacked YM file is under the output name
    } cases[] = {
        {"packs after a pause", "sleep 1\n" + kMoveIntoArchive, {}, true},
        {"exits with status 3", "exit 3\n", {kPackingFailed}, true},
        {"packs but exits with status 1", kMoveIntoArchive + "exit 1\n", {kPackingFailed}, true},
        {"is killed by a signal", "kill -9 $$\n", {kPackingFailed}, true},
        {"leaves the temporary file", "cp -- \"$6\" \"$5\"\n", {kPackingFailed}, true},
        {"deletes the temporary file and writes nothing",
         "rm -f -- \"$6\"\n",
         {kPackingFailed},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiverRun a(c.script);
        EXPECT_EQ(a.r.out, Lines(a.Expected(c.lines)));
        EXPECT_EQ(a.r.exitCode, 0);
        EXPECT_FALSE(a.k.Exists("!!tmpym.bin"));
        EXPECT_EQ(a.k.Exists("out.ym"), c.songUnderOutput);
        if (c.songUnderOutput) {
            EXPECT_EQ(Tag(a.k.Read("out.ym")), "YM5!");
        }
    }
}

TEST(Faults, ArchiverThatCannotBeStarted) {
    struct Case {
        const char* what;
        std::string interpreter;
        std::string error;
    } cases[] = {
        {"missing interpreter", "/nonexistent/sh", "  *** DOS error #2"},
        {"interpreter that cannot be run", "/tmp", "  *** DOS error #5"},
        {"a file that is no program", "", "  *** DOS error #8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kovax k;
        k.WithoutArchiver();
        WriteText(k.dir.path / "kovax-lha",
                  c.interpreter.empty() ? "garbage" : "#!" + c.interpreter + "\n");
        fs::permissions(k.Path("kovax-lha"), fs::perms::owner_all);
        k.WriteModule("song.xm", RichModule());
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
        lines.insert(lines.end(),
                     {" Converting...", " Saving...", " Packing...", c.error, kPackingFailed});
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(k.Exists("!!tmpym.bin"));
        EXPECT_TRUE(k.Exists("out.ym"));
    }
}

TEST(Faults, ArchiverCommandLine) {
    ArchiverRun a(kMoveIntoArchive, "-dash.ym");
    EXPECT_EQ(a.r.exitCode, 0);
    EXPECT_EQ(ReadText(a.k.dir.path / "args.txt"),
              Lines({"m", "-m", "-h0", "-n2", "./-dash.ym", "!!tmpym.bin"}));
    EXPECT_TRUE(a.k.Exists("-dash.ym"));
}

TEST(Faults, OldOutputAndTemporaryFilesAreReplaced) {
    Kovax k;
    k.WithoutArchiver();
    // The stand-in refuses to pack into an archive that already exists.
    k.WriteScript("kovax-lha", "[ -e \"$5\" ] && exit 9\n" + kMoveIntoArchive);
    k.WriteModule("song.xm", RichModule());
    k.Write("out.ym", {'o', 'l', 'd'});
    k.Write("!!tmpym.bin", std::vector<std::uint8_t>(100000, 1));
    CommandResult r = k.Run({"song.xm", "out.ym"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find(kPackingFailed), std::string::npos) << r.out;
    EXPECT_EQ(Tag(k.Read("out.ym")), "YM5!");
    EXPECT_FALSE(k.Exists("!!tmpym.bin"));
}

TEST(Faults, ReadOnlyCurrentDirectoryWhilePacking) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteScript("kovax-lha", kMoveIntoArchive);
    k.WriteModule("song.xm", RichModule());
    k.unprivileged = true;
    fs::create_directory(k.Path("out"));
    fs::permissions(k.Path("out"), fs::perms::all);
    fs::permissions(k.dir.path,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    CommandResult r = k.Run({"song.xm", "out/song.ym"});
    std::vector<std::string> lines{kBanner, kGoOn};
    lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
    lines.insert(lines.end(),
                 {" Converting...", " Saving...",
                  "  *** I/O error #5: cannot create !!tmpym.bin (Permission denied)"});
    EXPECT_EQ(r.out, Lines(lines));
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_FALSE(k.Exists("out/song.ym"));
}

} // namespace
} // namespace kovax::test
