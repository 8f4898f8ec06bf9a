// Fault injection end to end: damaged input, file-system failures, and
// archivers that fail in every way. Each case checks the console, the exit
// code and what is left on disk.
#include "kovax_runner.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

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
    // The two notes use instruments 1 and 3, in patterns of different lengths, so the second
    // pattern and the last instrument take part in the song.
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0, 0, 0});
    m.patterns[1].Set(1, 3, XmCell{50, 3, 0, 0, 0});
    XmInstrument a;
    a.name = "a";
    XmSample s;
    // Long enough that a cut 100 bytes into the data still falls inside the sample.
    s.pcm8.assign(300, 5);
    a.samples = {s};
    XmInstrument none;
    none.name = "none";
    XmInstrument two;
    two.name = "two";
    two.samples = {s, s};
    m.instruments = {a, none, two};
    // The layout is filled in by BuildXm, so a caller that wants the offsets must ask for the
    // bytes as well.
    if (bytes != nullptr) {
        *bytes = BuildXm(m, layout);
    }
    return m;
}

// Two lines for each instrument, in file order. The cut test expects a prefix of this list: 2
// lines once the first instrument's header has been read, 6 once all three have.
const std::vector<std::string> kReadLines = {"#   :1",         NameLine("a"), "#   :2",
                                             NameLine("none"), "#   :2",      NameLine("two")};

TEST(Faults, InputCutInsideEachPartIsAReadFailure) {
    // Receives the offset of each part, so the cuts below stay inside the intended part if
    // RichModule changes.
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
        // The cut is the number of bytes kept: with 100, offsets 0 to 99 remain.
        k.Write("song.xm", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.cut)});
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
        lines.insert(lines.end(), kReadLines.begin(),
                     kReadLines.begin() + static_cast<std::ptrdiff_t>(c.linesBefore));
        // Wherever the file ends, the message is the same; only the lines before it show how far
        // reading got.
        lines.push_back("  *** I/O error #100: read past the end of song.xm");
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, 100);
        EXPECT_FALSE(k.Exists("out.ym"));
    }
}

// Another program cuts the input short while the run reads it: the run gives
// error 100 (or converts, if it had read everything first), never a signal.
TEST(Faults, AnInputThatShrinksWhileItIsReadIsAReadFailure) {
    XmModule m = RichModule();
    // A long read gives the other thread time to cut the file in the middle of it.
    m.instruments[0].samples[0].pcm8.assign(std::size_t{8} << 20, 5); // 8 MB to read
    XmLayout layout;
    const std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    // Which side wins depends on the machine, so several delays are tried and both outcomes are
    // accepted below.
    for (const int delayMicroseconds : {0, 300, 1000, 3000}) {
        SCOPED_TRACE(delayMicroseconds);
        Kovax k;
        k.WithoutArchiver();
        k.Write("song.xm", bytes);
        // The thread has to be started first, because Run returns only when kovax has ended.
        std::thread cut([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            // The headers, the patterns and 100 bytes of the first sample remain, so a run that
            // comes too late fails in the sample data.
            fs::resize_file(k.Path("song.xm"), layout.sampleData[0][0] + 100);
        });
        const CommandResult r = k.Run({"song.xm", "out.ym", "-nopack"});
        // The thread uses k by reference, so it must end before k is destroyed at the end of the
        // loop body.
        cut.join();
        // A program that maps its input into memory gets SIGBUS when it touches a page beyond the
        // new end of the file.
        EXPECT_EQ(r.signal, 0);
        if (r.exitCode == 0) {
            EXPECT_EQ(Tag(k.Read("out.ym")), "YM5!");
            continue;
        }
        EXPECT_EQ(r.exitCode, 100) << r.out;
        EXPECT_NE(r.out.find("  *** I/O error #100: read past the end of song.xm\n"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(k.Exists("out.ym"));
    }
}

// Every check that can be made before converting is made then, with the same
// line and exit code packed and unpacked; nothing is left on disk.
TEST(Faults, OutputChecksBeforeConvertingGiveOneCodeInBothModes) {
    // Root passes permission checks, so these cases run as "nobody", who then needs programs
    // within reach and a working directory open to everyone.
    const auto unprivileged = [](Kovax& k) {
        k.unprivileged = true;
        k.WithCopiedPrograms();
        k.OpenDirectoryToAll();
    };
    struct Case {
        const char* what;
        std::string output;
        std::function<bool(Kovax&)> setup; // false when the case cannot be made here
        std::string report;                // after "cannot create <output> "
        int exitCode;
    } cases[] = {
        {"missing directory", "missing/out.ym", [](Kovax&) { return true; },
         "(No such file or directory)", 3},
        {"a dangling link into a missing directory", "link.ym",
         [](Kovax& k) {
             // The link itself can be found, but its target lies in a directory that does not
             // exist, so no file can be made through it.
             fs::create_symlink("missing/new.ym", k.Path("link.ym"));
             return true;
         },
         "(No such file or directory)", 3},
        {"a file where a directory should be", "song.xm/out.ym", [](Kovax&) { return true; },
         "(Not a directory)", 3},
        {"a name that ends in a slash", "out.ym/", [](Kovax&) { return true; }, "(Is a directory)",
         5},
        {"read-only directory", "locked/out.ym",
         [&](Kovax& k) {
             unprivileged(k);
             fs::create_directory(k.Path("locked"));
             // Neither the owner nor others may write, so the case holds for "nobody" and also
             // when the tests run as an ordinary user.
             fs::permissions(k.Path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
             return true;
         },
         "(Permission denied)", 5},
        {"another user's file in a sticky directory", "tmp/out.ym",
         [&](Kovax& k) {
             unprivileged(k);
             fs::create_directory(k.Path("tmp"));
             // Everyone may create files here, but the sticky bit lets only the owner of a file or
             // of the directory, or root, rename or remove it. With the file itself open to all,
             // replacing it is the one step refused.
             fs::permissions(k.Path("tmp"), fs::perms::all | fs::perms::sticky_bit);
             k.Write("tmp/out.ym", {'o', 'l', 'd'});
             fs::permissions(k.Path("tmp/out.ym"), fs::perms::all);
             // Without root, the run and the file belong to the same user and nothing would be
             // refused.
             return ::geteuid() == 0; // the file is another user's only for nobody
         },
         "(Operation not permitted)", 5},
        {"a name of 256 bytes", std::string(256, 'n'), [](Kovax&) { return true; },
         "(File name too long)", 36},
        {"a path of PATH_MAX bytes", std::string(4096 - 6, '/') + "out.ym",
         [](Kovax&) { return true; }, "(File name too long)", 36},
        {"a loop of links", "loop.ym",
         [](Kovax& k) {
             // Each link names the other, so following them never reaches a file.
             fs::create_symlink("loop2.ym", k.Path("loop.ym"));
             fs::create_symlink("loop.ym", k.Path("loop2.ym"));
             return true;
         },
         "(Too many levels of symbolic links)", 40},
        {"a loop of links on the way", "dir/out.ym",
         [](Kovax& k) {
             // The link points to itself, so here the loop is met in the directory part of the
             // path and not in its last name.
             fs::create_symlink("dir", k.Path("dir"));
             return true;
         },
         "(Too many levels of symbolic links)", 40},
    };
    // Skipped cases are collected and reported after the loop, so that one of them does not stop
    // the others from running.
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        for (bool pack : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            if (!c.setup(k)) {
                skipped.push_back(c.what);
                continue;
            }
            // Written after the setup; the case "song.xm/out.ym" relies on it being a plain file
            // by the time of the run.
            k.WriteModule("song.xm", RichModule());
            // Taken just before the run, so the comparison shows both a leftover file and a lost
            // one.
            const std::vector<std::string> before = k.Listing();
            // The longest output here is 4090 slashes and the six bytes of "out.ym": 4096 bytes,
            // which leaves no room for the ending zero within PATH_MAX.
            std::vector<std::string> args{"song.xm", c.output};
            if (!pack) {
                args.push_back("-nopack");
            }
            CommandResult r = k.Run(args);
            // No instrument lines are expected, so the output must be refused before they are
            // listed. The error number is also the exit code.
            EXPECT_EQ(r.out, Lines({kBanner, kGoOn,
                                    "  *** I/O error #" + std::to_string(c.exitCode) +
                                        ": cannot create " + c.output + " " + c.report}));
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_EQ(k.Listing(), before);
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.front() << " needs root to be made";
    }
}

// The disk fills up, or a file-size limit is reached, at several sizes: the
// old output stays as it was, and the run leaves nothing behind.
TEST(Faults, AFullDiskKeepsTheOldOutput) {
    // A run without a limit gives the exact size of the unpacked file, from which the last limit
    // is derived.
    Kovax solo;
    solo.WriteModule("song.xm", RichModule());
    ASSERT_EQ(solo.Run({"song.xm", "out.ym", "-nopack"}).exitCode, 0);
    const std::uint64_t songBytes = solo.Read("out.ym").size();
    // The limits stop the very first byte, a byte early in the file, and the very last byte.
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{100}, songBytes - 1}) {
        for (bool pack : {true, false}) {
            SCOPED_TRACE(std::to_string(limit) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            k.WriteModule("song.xm", RichModule());
            k.Write("out.ym", {'o', 'l', 'd'});
            // Passed on to the child process only; the test has written its own files without it.
            k.fileSizeLimit = limit;
            std::vector<std::string> args{"song.xm", "out.ym"};
            if (!pack) {
                args.push_back("-nopack");
            }
            CommandResult r = k.Run(args);
            EXPECT_EQ(r.exitCode, 101) << r.out;
            // The failure comes while saving in both modes: a packed run writes the unpacked song
            // first and must not reach " Packing...".
            EXPECT_TRUE(r.out.ends_with(" Saving...\n  *** I/O error #101: disk full while "
                                        "writing out.ym\n"))
                << r.out;
            // The old bytes survive only if the new file is not written over them before it is
            // complete.
            EXPECT_EQ(k.Read("out.ym"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
            EXPECT_EQ(k.Listing(), (std::vector<std::string>{"out.ym", "song.xm"}));
        }
    }
}

// A run with a stand-in archiver beside the copy of kovax.
struct ArchiverRun {
    Kovax k;
    CommandResult r;
    // The whole run takes place in the constructor. The object then keeps the directory alive, so
    // a test can look at the files as well as at the result.
    ArchiverRun(const std::string& script, const std::string& output = "out.ym") {
        k.WithoutArchiver();
        // Must come after WithoutArchiver, which creates bin.
        k.WriteScript("bin/kovax-lha", script);
        k.WriteModule("song.xm", RichModule());
        r = k.Run({"song.xm", output});
    }
    // There is no missing-archiver line here, since the script is found beside the program.
    std::vector<std::string> Expected(const std::vector<std::string>& packingLines) const {
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
        lines.insert(lines.end(), {" Converting...", " Saving...", " Packing..."});
        lines.insert(lines.end(), packingLines.begin(), packingLines.end());
        return lines;
    }
};

const std::string kPackingFailed = "  *** Packing failed. (Saving unpacked file!)";
// $5 is the archive, $6 the unpacked song, both in the run's own directory.
const std::string kMoveIntoArchive = "printf '%s\\n' \"$@\" > args.txt\nmv -- \"$6\" \"$5\"\n";

TEST(Faults, ArchiverBehaviours) {
    struct Case {
        const char* what;
        std::string script;
        // Empty only when the packing must be accepted, which takes three things: exit status 0,
        // an archive, and the song gone. The cp case fails only because the song is still there,
        // the rm case only because there is no archive.
        std::vector<std::string> lines; // after " Packing..."
    } cases[] = {
        // kovax waits for the archiver: its archive is there only after a pause.
        {"packs after a pause", "sleep 0.2\n" + kMoveIntoArchive, {}},
        {"exits with status 3", "exit 3\n", {kPackingFailed}},
        {"packs but exits with status 1", kMoveIntoArchive + "exit 1\n", {kPackingFailed}},
        {"is killed by a signal", "kill -9 $$\n", {kPackingFailed}},
        {"leaves the song", "cp -- \"$6\" \"$5\"\n", {kPackingFailed}},
        {"deletes the song and writes nothing", "rm -f -- \"$6\"\n", {kPackingFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiverRun a(c.script);
        EXPECT_EQ(a.r.out, Lines(a.Expected(c.lines)));
        // A failed archiver is not a failed run, because the unpacked song is still delivered.
        EXPECT_EQ(a.r.exitCode, 0);
        // Every case leaves the YM file under the output name, packed or not,
        // and nothing else.
        ASSERT_TRUE(a.k.Exists("out.ym"));
        EXPECT_EQ(Tag(a.k.Read("out.ym")), "YM5!");
        std::vector<std::string> left{"bin", "out.ym", "song.xm"};
        // Only the scripts built on kMoveIntoArchive record their arguments.
        if (c.script.find("args.txt") != std::string::npos) {
            // Listing is sorted, and "args.txt" comes before "bin".
            left.insert(left.begin(), "args.txt");
        }
        EXPECT_EQ(a.k.Listing(), left);
    }
}

TEST(Faults, ArchiverThatCannotBeStarted) {
    struct Case {
        const char* what;
        std::string interpreter;
        // On Linux a missing interpreter gives ENOENT, 2, and a file of unknown format ENOEXEC, 8.
        // A directory as interpreter gives EACCES, which is 13 there but is shown as 5.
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
        // Written directly because WriteScript would put a working "#!/bin/sh" line on top. An
        // empty interpreter means no such line at all.
        WriteText(k.dir.path / "bin/kovax-lha",
                  c.interpreter.empty() ? "garbage" : "#!" + c.interpreter + "\n");
        // Without the execute permission every case would fail for that reason instead of its own.
        fs::permissions(k.Path("bin/kovax-lha"), fs::perms::owner_all);
        k.WriteModule("song.xm", RichModule());
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
        lines.insert(lines.end(),
                     {" Converting...", " Saving...", " Packing...", c.error, kPackingFailed});
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, 0);
        // No private directory may remain, even though the archiver never ran.
        EXPECT_EQ(k.Listing(), (std::vector<std::string>{"bin", "out.ym", "song.xm"}));
        EXPECT_EQ(Tag(k.Read("out.ym")), "YM5!");
    }
}

TEST(Faults, ArchiverCommandLine) {
    // The archive and the song lie in the run's own directory beside the
    // output; a path beginning with "-" is passed as "./-...".
    for (const std::string output : {"-dash.ym", "-dir/out.ym"}) {
        SCOPED_TRACE(output);
        Kovax k;
        k.WithoutArchiver();
        k.WriteScript("bin/kovax-lha", kMoveIntoArchive);
        k.WriteModule("song.xm", RichModule());
        // Needed by the second output only; the first run leaves it unused.
        fs::create_directory(k.Path("-dir"));
        CommandResult r = k.Run({"song.xm", output});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> args;
        std::istringstream text(ReadText(k.dir.path / "args.txt"));
        // The script writes one argument to a line, so the lines can be counted as arguments.
        for (std::string line; std::getline(text, line);) {
            args.push_back(line);
        }
        // Stops here on a wrong count, because the checks below index up to args[5].
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
                  (std::vector<std::string>{"m", "-m", "-h0", "-n2"}));
        // An output without a directory puts the private directory in the working directory, the
        // other one in -dir. Both begin with "./", so the archiver cannot take the path for a
        // switch.
        const std::string prefix =
            output.find('/') == std::string::npos ? "./.kovax-" : "./-dir/.kovax-";
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        ASSERT_EQ(args[4].rfind(prefix, 0), 0u) << args[4];
        ASSERT_EQ(args[5].rfind(prefix, 0), 0u) << args[5];
        const std::string privateDir = args[4].substr(0, args[4].rfind('/'));
        // Six characters follow the prefix: "./.kovax-" has 9, so the path has 15.
        EXPECT_EQ(privateDir.size(), prefix.size() + 6);
        EXPECT_EQ(args[4], privateDir + "/song.lzh");
        EXPECT_EQ(args[5], privateDir + "/!!tmpym.bin");
        EXPECT_FALSE(k.Exists(privateDir)); // removed when the run ended
        EXPECT_EQ(Tag(k.Read(output)), "YM5!");
    }
}

TEST(Faults, ReadOnlyCurrentDirectoryDoesNotStopPacking) {
    Kovax k;
    k.WithoutArchiver();
    // Drops the printf line of the script, since "nobody" may not create args.txt in the working
    // directory.
    k.WriteScript("bin/kovax-lha", kMoveIntoArchive.substr(kMoveIntoArchive.find("mv")));
    k.WriteModule("song.xm", RichModule());
    k.unprivileged = true;
    fs::create_directory(k.Path("out"));
    // The output directory stays open to all, so it is the only place where the run can put its
    // files.
    fs::permissions(k.Path("out"), fs::perms::all);
    // Closed last, after the script, the module and the output directory are in place. Others can
    // still read and enter it, which the run needs to reach its program and its input.
    fs::permissions(k.dir.path,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    CommandResult r = k.Run({"song.xm", "out/song.ym"});
    std::vector<std::string> lines{kBanner, kGoOn};
    lines.insert(lines.end(), kReadLines.begin(), kReadLines.end());
    lines.insert(lines.end(), {" Converting...", " Saving...", " Packing..."});
    EXPECT_EQ(r.out, Lines(lines));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Tag(k.Read("out/song.ym")), "YM5!");
    // Only song.ym remains, so the private directory made beside the output has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(k.Path("out")), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kovax::test
