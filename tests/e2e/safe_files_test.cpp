// The module and the user's files are never destroyed: an output that names
// the input, that is no regular file or that the user may not write is refused
// before anything is converted; packing works in a directory of the run's own,
// so that runs at the same time never meet; no program is started from the
// current directory unless PATH names it.
#include "kovax_runner.h"

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

// The tests compare the whole printed text, so the leading blanks and the final full stop of this
// line matter.
const std::string kSameFile = "  *** Input and output are the same file.";

TEST(SafeFiles, TheModuleIsNeverItsOwnOutput) {
    struct Case {
        const char* what;
        std::function<std::string(const Kovax&)> output; // sets up and names the output
    } cases[] = {
        {"the same name", [](const Kovax&) { return "song.xm"; }},
        {"another spelling", [](const Kovax&) { return "./song.xm"; }},
        {"the absolute path", [](const Kovax& k) { return k.Path("song.xm"); }},
        {"a hard link",
         [](const Kovax& k) {
             // A hard link shares the file itself under a second, equally real name. Resolving
             // links and comparing paths cannot reveal it; only the identity of the file on disk
             // can.
             fs::create_hard_link(k.Path("song.xm"), k.Path("link.ym"));
             return "link.ym";
         }},
        {"a symbolic link",
         [](const Kovax& k) {
             // The first argument is stored in the link as written and resolved from the link's
             // own directory, so the bare name reaches the module beside it.
             fs::create_symlink("song.xm", k.Path("link.ym"));
             return "link.ym";
         }},
    };
    const std::vector<std::uint8_t> module = BuildXm(SmallModule());
    for (const Case& c : cases) {
        for (bool pack : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            k.Write("song.xm", module);
            const std::string output = c.output(k);
            // Taken after the callback has made its link, so the comparison at the end shows only
            // what the run itself added, removed or left behind.
            const std::vector<std::string> before = k.Listing();
            std::vector<std::string> args{"song.xm", output};
            if (!pack) {
                args.push_back("-nopack");
            }
            CommandResult r = k.Run(args);
            // The whole text is compared: nothing but the refusal may follow the opening lines, so
            // a progress line printed before the check would fail here.
            EXPECT_EQ(r.out, Lines({kBanner, kGoOn, kSameFile}));
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(k.Read("song.xm"), module);
            EXPECT_EQ(k.Listing(), before);
        }
    }
}

TEST(SafeFiles, SixteenConversionsAtOnceInOneDirectory) {
    constexpr int kRuns = 16;
    Kovax solo;
    std::vector<std::vector<std::uint8_t>> expected;
    // The reference results are made one at a time, each round overwriting song.xm and solo.ym, so
    // no other run can have influenced them.
    for (int n = 0; n < kRuns; ++n) {
        solo.WriteModule("song.xm", NumberedSong(n));
        ASSERT_EQ(solo.Run({"song.xm", "solo.ym"}).exitCode, 0);
        expected.push_back(Member(solo, "solo.ym"));
        // Makes sure the reference is a real song; two equally broken results would otherwise
        // compare equal further down.
        ASSERT_EQ(std::string(expected.back().begin(), expected.back().begin() + 4), "YM5!");
    }

    Kovax k;
    std::string script;
    std::vector<std::string> names;
    for (int n = 0; n < kRuns; ++n) {
        const std::string id = std::to_string(n);
        k.WriteModule("song" + id + ".xm", NumberedSong(n));
        // With sh -c, the argument after the script becomes $0, here the converter's path. For n =
        // 3 the line is: "$0" song3.xm out3.ym > log3.txt &. The final & lets all the runs
        // overlap, and separate logs keep their messages out of the test's output.
        script += "\"$0\" song" + id + ".xm out" + id + ".ym > log" + id + ".txt &\n";
        names.push_back("song" + id + ".xm");
        names.push_back("out" + id + ".ym");
    }
    // A plain wait returns 0 whatever its jobs returned, so the script's exit code says nothing
    // about the conversions; a failed one shows up in the listing or in the comparison by number.
    // The logs are removed because the listing must hold songs and outputs only.
    script += "wait\nrm -f log*.txt\n";
    Command all;
    all.argv = {"/bin/sh", "-c", script, k.exe};
    all.cwd = k.dir.path;
    all.env = k.env;
    ASSERT_EQ(RunCommand(all).exitCode, 0);
    // Sorted as text, so out10.ym comes before out2.ym; the listing is compared entry by entry and
    // must have the same order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(k.Listing(), names); // no temporary file or directory is left
    for (int n = 0; n < kRuns; ++n) {
        // Each output is held against the reference of its own number, so a run that packed
        // another run's song is noticed even though its archive is intact.
        EXPECT_EQ(Member(k, "out" + std::to_string(n) + ".ym"), expected[n]) << "run " << n;
    }
}

TEST(SafeFiles, PackingNeverTouchesAFileItDidNotCreate) {
    Kovax k;
    k.WriteModule("song.xm", SmallModule());
    // The unpacked output serves as the reference: the member of every archive made below must
    // equal it byte for byte.
    ASSERT_EQ(k.Run({"song.xm", "plain.ym", "-nopack"}).exitCode, 0);
    const std::vector<std::uint8_t> plain = k.Read("plain.ym");
    const std::vector<std::uint8_t> mine(1000, 7);
    k.Write("!!tmpym.bin", mine); // the user's own file of that name
    k.Write("target.bin", mine);
    fs::create_directory(k.Path("sub"));
    // The link resolves from within sub, so anything written through sub/!!tmpym.bin would land in
    // target.bin, which is checked afterwards.
    fs::create_symlink("../target.bin", k.Path("sub/!!tmpym.bin"));
    // The outputs lie beside the user's own file, beside the link, and under a name that resembles
    // the temporary one.
    for (const std::string output : {"out.ym", "sub/out.ym", "!!tmpym2.ym"}) {
        ASSERT_EQ(k.Run({"song.xm", output}).exitCode, 0) << output;
        EXPECT_EQ(Member(k, output), plain) << output;
    }
    EXPECT_EQ(k.Read("!!tmpym.bin"), mine);
    EXPECT_EQ(k.Read("target.bin"), mine);
    // Reading target.bin shows that nothing was written through the link; this shows that the link
    // itself was not deleted or replaced by a file.
    EXPECT_TRUE(fs::is_symlink(k.Path("sub/!!tmpym.bin")));

    // An output named like the temporary file is an archive like any other.
    fs::remove(k.Path("!!tmpym.bin"));
    ASSERT_EQ(k.Run({"song.xm", "!!tmpym.bin"}).exitCode, 0);
    EXPECT_EQ(Member(k, "!!tmpym.bin"), plain);
}

// Makes a named socket at `path`.
void MakeSocket(const std::string& path) {
    // The ASSERT macros return from the function they stand in, which must therefore be void. The
    // caller checks afterwards that a socket really exists.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed structure keeps a terminating null byte behind the copied
    // path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // Binding creates the name in the file system, and closing the descriptor does not remove it,
    // so the socket stays there for the run to meet.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(SafeFiles, AnOutputThatIsNoFileTheUserMayWriteIsRefusedFirst) {
    struct Case {
        const char* what;
        std::function<bool(Kovax&)> setup; // false when the case cannot be made here
        std::string report;
        fs::file_type kept; // what stays at the output's name
    } cases[] = {
        {"a directory", [](Kovax& k) { return fs::create_directory(k.Path("out.ym")); },
         "cannot create out.ym (Is a directory)", fs::file_type::directory},
        {"a FIFO", [](Kovax& k) { return ::mkfifo(k.Path("out.ym").c_str(), 0666) == 0; },
         "cannot create out.ym (Not a regular file)", fs::file_type::fifo},
        {"a socket",
         [](Kovax& k) {
             MakeSocket(k.Path("out.ym"));
             return fs::is_socket(k.Path("out.ym"));
         },
         "cannot create out.ym (Not a regular file)", fs::file_type::socket},
        {"a device node",
         [](Kovax& k) {
             // The node of /dev/null, made here: only root may make one.
             return ::mknod(k.Path("out.ym").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "cannot create out.ym (Not a regular file)", fs::file_type::character},
        {"a read-only file",
         [](Kovax& k) {
             // Root may write a file whatever its permission bits say, so this case means
             // something only when the converter runs without privileges.
             k.unprivileged = true;
             k.WithCopiedPrograms();
             k.OpenDirectoryToAll();
             k.Write("out.ym", {'o', 'l', 'd'});
             // This replaces the whole mode, leaving 0404: nobody has write permission. The
             // content has to be written before.
             fs::permissions(k.Path("out.ym"), fs::perms::owner_read | fs::perms::others_read);
             return true;
         },
         "cannot create out.ym (Permission denied)", fs::file_type::regular},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        for (bool pack : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            if (!c.setup(k)) {
                // Root can make every case, so a failed setup is an error there. For other users
                // the case is noted and the remaining ones still run.
                ASSERT_NE(::geteuid(), 0u) << c.what << " could not be made";
                skipped.push_back(c.what);
                continue;
            }
            k.WriteModule("song.xm", SmallModule());
            std::vector<std::string> args{"song.xm", "out.ym"};
            if (!pack) {
                args.push_back("-nopack");
            }
            CommandResult r = k.Run(args);
            EXPECT_EQ(r.out, Lines({kBanner, kGoOn, "  *** I/O error #5: " + c.report}));
            EXPECT_EQ(r.exitCode, 5);
            // The status of the name itself is read, without following a link or opening anything,
            // so a FIFO cannot block the test.
            EXPECT_EQ(fs::symlink_status(k.Path("out.ym")).type(), c.kept);
            if (c.kept == fs::file_type::regular) {
                EXPECT_EQ(k.Read("out.ym"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
            }
        }
    }
    // Skipping only after the loop lets every case that could be made be checked first.
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.front() << " needs root to be made";
    }
}

TEST(SafeFiles, ALinkAsOutputIsFollowedInBothModes) {
    for (bool pack : {true, false}) {
        SCOPED_TRACE(pack ? "packed" : "unpacked");
        Kovax k;
        k.WriteModule("song.xm", SmallModule());
        fs::create_directory(k.Path("songs"));
        k.Write("songs/real.ym", {'o', 'l', 'd'});
        fs::create_symlink("songs/real.ym", k.Path("link.ym"));
        // The target does not exist yet but its directory does, so the run has to create the file
        // where the link points.
        fs::create_symlink("songs/new.ym", k.Path("dangling.ym"));
        for (const std::string link : {"link.ym", "dangling.ym"}) {
            std::vector<std::string> args{"song.xm", link};
            if (!pack) {
                args.push_back("-nopack");
            }
            ASSERT_EQ(k.Run(args).exitCode, 0) << link;
            // Putting a finished file in place by renaming it onto the link would replace the
            // link, and this would fail.
            EXPECT_TRUE(fs::is_symlink(k.Path(link))) << link;
        }
        for (const std::string target : {"songs/real.ym", "songs/new.ym"}) {
            const std::vector<std::uint8_t> file = k.Read(target);
            // The check below reads up to offset 7 in an archive, so a shorter file must stop the
            // test here.
            ASSERT_GE(file.size(), 7u);
            // An archive has "-lh5-" at offset 2; an unpacked file begins "YM5!".
            EXPECT_EQ(std::string(file.begin() + (pack ? 2 : 0), file.begin() + (pack ? 7 : 4)),
                      pack ? "-lh5-" : "YM5!")
                << target;
        }
        // Only the two targets may be in the directory: no temporary file is left beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(k.Path("songs")), fs::directory_iterator()),
                  2);
    }
}

TEST(SafeFiles, TheOldOutputStaysUntilANewOneIsComplete) {
    // The archiver kills the converter in the middle of packing.
    Kovax k;
    k.WithoutArchiver();
    // $PPID is the process that started the script. SIGKILL cannot be caught, so the converter
    // gets no chance to clean up or to finish the output.
    k.WriteScript("bin/kovax-lha", "kill -9 $PPID\n");
    k.WriteModule("song.xm", SmallModule());
    k.Write("out.ym", {'o', 'l', 'd'});
    CommandResult r = k.Run({"song.xm", "out.ym"});
    EXPECT_EQ(r.signal, 9);
    EXPECT_EQ(k.Read("out.ym"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // At most the run's own directory is left, holding the song.
    std::vector<std::string> left = k.Listing();
    ASSERT_EQ(left.size(), 4u) << left.back();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The dot sorts before letters, which puts this entry first.
    EXPECT_EQ(left[0].rfind(".kovax-", 0), 0u);
    EXPECT_TRUE(k.Exists(left[0] + "/!!tmpym.bin"));
    EXPECT_EQ(std::vector<std::string>(left.begin() + 1, left.end()),
              (std::vector<std::string>{"bin", "out.ym", "song.xm"}));
    // The folder SIGKILL left harms no later run, packed or not, and stays as it was.
    const std::vector<std::uint8_t> song = k.Read(left[0] + "/!!tmpym.bin");
    k.WriteScript("bin/kovax-lha", "mv -- \"$6\" \"$5\"\n");
    for (const bool pack : {true, false}) {
        std::vector<std::string> args{"song.xm", "out.ym"};
        if (!pack) {
            args.push_back("-nopack");
        }
        ASSERT_EQ(k.Run(args).exitCode, 0);
        EXPECT_EQ(k.Read("out.ym"), song); // the stand-in's archive is the song itself
        // An equal listing means two things: the old folder is still there, and the new run has
        // removed its own.
        EXPECT_EQ(k.Listing(), left);
        EXPECT_EQ(k.Read(left[0] + "/!!tmpym.bin"), song);
    }
}

TEST(SafeFiles, NoArchiverIsStartedFromTheCurrentDirectory) {
    struct Case {
        const char* what;
        std::string path; // PATH of the run
        bool runs;        // the stand-in in the current directory is started
    } cases[] = {
        {"PATH without the current directory", "/usr/bin:/bin", false},
        {"an empty PATH entry", "/usr/bin::/bin", true},
        {"an empty entry at the end", "/usr/bin:/bin:", true},
        {"a dot", ".:/usr/bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kovax k;
        k.WithoutArchiver();
        // The script leaves ran.txt as its trace, then delivers the song unpacked. The output
        // therefore begins with YM5! whether the script ran or the converter found no archiver.
        k.WriteScript("kovax-lha", "echo ran > ran.txt\nmv -- \"$6\" \"$5\"\n");
        k.WriteModule("song.xm", SmallModule());
        k.env["PATH"] = c.path;
        CommandResult r = k.Run({"song.xm", "out.ym"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(k.Exists("ran.txt"), c.runs);
        EXPECT_EQ(r.out.find("kovax-lha not found") == std::string::npos, c.runs) << r.out;
        EXPECT_EQ(Tag(k.Read("out.ym")), "YM5!");
    }
}

TEST(SafeFiles, AFileSizeLimitIsAFullDiskNotASignal) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", SmallModule());
    k.fileSizeLimit = 100;
    // Exceeding the limit raises SIGXFSZ, which kills a process by default. An ignored signal
    // would stay ignored in the started program and hide whether the converter deals with it
    // itself.
    k.defaultFileSizeSignal = true;
    CommandResult r = k.Run({"song.xm", "out.ym"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_NE(r.out.find("  *** I/O error #101: disk full while writing out.ym\n"),
              std::string::npos)
        << r.out;
}

TEST(SafeFiles, AnInputThatIsNoRegularFileIsNotFound) {
    Kovax k;
    k.WithoutArchiver();
    ASSERT_EQ(::mkfifo(k.Path("fifo.xm").c_str(), 0666), 0);
    // Opening a FIFO for reading waits for a writer, /dev/null is empty at once, and /dev/zero
    // never ends, so reading it to its end would never finish.
    for (const std::string input : {"fifo.xm", "/dev/null", "/dev/zero"}) {
        SCOPED_TRACE(input);
        // The command is put together by hand so that it can carry a time limit of its own.
        Command command;
        command.argv = {k.exe, input, "out.ym"};
        command.cwd = k.dir.path;
        command.env = k.env;
        command.timeoutSeconds = 20; // a FIFO without a writer must not hold the run
        CommandResult r = RunCommand(command);
        EXPECT_EQ(r.out, Lines({kBanner, kGoOn, "  *** File not found."}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(k.Exists("out.ym"));
    }
}

} // namespace
} // namespace kovax::test
