// The output is replaced only by a complete new file, packed or not: whatever
// signal comes at whatever point, when the disk fills up, when runs at the
// same time write one name; and the new file keeps the old one's mode, owner
// and group. These tests meet a handful of points each; `bench/run trials`
// runs the same trials at hundreds of points.
#include "kovax_runner.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld{'o', 'l', 'd'};

// Waits until `path` exists; false after ten seconds.
bool AwaitFile(const fs::path& path) {
    for (int wait = 0; wait < 10000; ++wait) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The run folders (".kovax-XXXXXX") left in `dir`.
std::vector<std::string> RunFolders(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".kovax-")) {
            names.push_back(name);
        }
    }
    return names;
}

// A song of 126,976 frames, a YM file of 2 MB, so that a signal can find the
// run in each of its steps: reading, replaying, writing, packing.
XmModule LongSong() {
    XmModule m = SmallModule();
    m.tempo = 31;
    m.orders.clear();
    m.patterns.clear();
    for (int p = 0; p < 64; ++p) {
        XmPattern pattern = EmptyPattern(64);
        for (int row = 0; row < 64; row += 4) {
            pattern.Set(row, (p + row) % 3,
                        XmCell{static_cast<std::uint8_t>(13 + (p * 7 + row) % 60), 1, 0, 0, 0});
        }
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return m;
}

// What the output holds as a YM file: the member of an archive, or the file.
Bytes YmOf(const Kovax& k, bool packed) {
    return packed ? Member(k, "out.ym") : k.Read("out.ym");
}

std::vector<std::string> Args(bool pack) {
    std::vector<std::string> args{"song.xm", "out.ym"};
    if (!pack) {
        args.push_back("-nopack");
    }
    return args;
}

// The archiver is stopped in the middle of packing: it says so in a file and
// waits. SIGINT, SIGTERM and SIGHUP end kovax with that signal, after it has
// killed the archiver and removed its folder; the old output is untouched.
TEST(Replace, ASignalWhilePackingRemovesTheRunsFolderAndStopsTheArchiver) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Kovax k;
        k.WithoutArchiver();
        k.WriteScript("bin/kovax-lha", "echo $$ > archiver.pid\n: > started\nexec sleep 30\n");
        k.WriteModule("song.xm", SmallModule());
        k.Write("out.ym", kOld);
        k.whileRunning = [&](int pid) {
            if (AwaitFile(k.Path("started"))) {
                ::kill(pid, signal);
            }
        };
        const CommandResult r = k.Run({"song.xm", "out.ym"});
        EXPECT_EQ(r.signal, signal) << r.out;
        EXPECT_TRUE(r.out.ends_with(" Packing...\n")) << r.out;
        EXPECT_EQ(k.Read("out.ym"), kOld);
        EXPECT_EQ(k.Listing(), (std::vector<std::string>{"archiver.pid", "bin", "out.ym", "song.xm",
                                                         "started"}));
        const pid_t archiver = std::stoi(ReadText(k.dir.path / "archiver.pid"));
        EXPECT_EQ(::kill(archiver, 0), -1) << "the archiver still runs";
    }
}

// A signal at a few points of a long run, packed and not: the output is the
// old file or the whole new one. After SIGINT or SIGTERM nothing of the run
// is left; SIGKILL may leave the run's folder, and the next run is not harmed.
TEST(Replace, ASignalAtAnyPointLeavesTheOldOutputOrTheWholeNewOne) {
    const XmModule song = LongSong();
    Kovax reference;
    reference.WriteModule("song.xm", song);
    ASSERT_EQ(reference.Run({"song.xm", "out.ym", "-nopack"}).exitCode, 0);
    const Bytes ym = reference.Read("out.ym");
    for (const bool pack : {true, false}) {
        for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
            for (const int delayMs : {1, 4, 12}) {
                SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delayMs) + " ms" +
                             (pack ? ", packed" : ", unpacked"));
                Kovax k;
                k.WriteModule("song.xm", song);
                k.Write("out.ym", kOld);
                k.whileRunning = [&](int pid) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    ::kill(pid, signal);
                };
                const CommandResult r = k.Run(Args(pack));
                const Bytes now = k.Read("out.ym");
                if (now != kOld) {
                    EXPECT_EQ(YmOf(k, pack), ym); // replaced: whole
                }
                if (r.signal == 0) {
                    EXPECT_EQ(r.exitCode, 0) << r.out; // it ended before the signal came
                    EXPECT_NE(now, kOld);
                }
                const std::vector<std::string> left = RunFolders(k.dir.path);
                if (signal != SIGKILL) {
                    EXPECT_TRUE(left.empty()) << left.front();
                    continue;
                }
                k.whileRunning = nullptr;
                ASSERT_EQ(k.Run(Args(pack)).exitCode, 0);
                EXPECT_EQ(YmOf(k, pack), ym);
                EXPECT_EQ(RunFolders(k.dir.path), left); // the left folder as it was
            }
        }
    }
}

// 64 runs of 64 songs at once to one output name, packed and not: the output
// is the whole file of one of them, and no folder is left.
TEST(Replace, SixtyFourRunsToOneNameLeaveOneOfTheirFiles) {
    constexpr int kRuns = 64;
    std::set<Bytes> files;
    for (int n = 0; n < kRuns; ++n) {
        Kovax solo;
        solo.WriteModule("song.xm", NumberedSong(n));
        ASSERT_EQ(solo.Run({"song.xm", "out.ym", "-nopack"}).exitCode, 0);
        files.insert(solo.Read("out.ym"));
    }
    ASSERT_EQ(files.size(), std::size_t{kRuns});
    for (const bool pack : {true, false}) {
        SCOPED_TRACE(pack ? "packed" : "unpacked");
        Kovax k;
        std::string script;
        for (int n = 0; n < kRuns; ++n) {
            const std::string id = std::to_string(n);
            k.WriteModule("song" + id + ".xm", NumberedSong(n));
            script +=
                "\"$0\" song" + id + ".xm out.ym" + (pack ? "" : " -nopack") + " > /dev/null &\n";
        }
        script += "wait\n";
        Command all;
        all.argv = {"/bin/sh", "-c", script, k.exe};
        all.cwd = k.dir.path;
        all.env = k.env;
        ASSERT_EQ(RunCommand(all).exitCode, 0);
        EXPECT_EQ(files.count(YmOf(k, pack)), 1u);
        EXPECT_TRUE(RunFolders(k.dir.path).empty());
    }
}

// The permission bits of the old output, and its owner and group where the
// user may give them (root may; another user gets the file as his own).
TEST(Replace, TheNewOutputKeepsTheOldModeAndWherePermittedItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the owners of these cases need root to be made";
    }
    struct Case {
        const char* what;
        mode_t mode;      // of the old output, which root owns unless `nobodysFile`
        bool nobodysFile; // the old output belongs to nobody:nogroup
        bool asNobody;    // the run is nobody's
        uid_t owner;      // of the new output
        gid_t group;      // of the new output
    } cases[] = {
        {"0600, root's", 0600, false, false, 0, 0},
        {"0754, root's", 0754, false, false, 0, 0},
        {"0640, nobody's, run by root", 0640, true, false, kNobody, kNobody},
        {"0666, root's, run by nobody", 0666, false, true, kNobody, kNobody},
    };
    for (const Case& c : cases) {
        for (const bool pack : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            if (c.asNobody) {
                k.unprivileged = true;
                k.WithCopiedPrograms();
                k.OpenDirectoryToAll();
            }
            k.WriteModule("song.xm", SmallModule());
            k.Write("out.ym", kOld);
            ASSERT_EQ(::chmod(k.Path("out.ym").c_str(), c.mode), 0);
            if (c.nobodysFile) {
                ASSERT_EQ(::chown(k.Path("out.ym").c_str(), kNobody, kNobody), 0);
            }
            ASSERT_EQ(k.Run(Args(pack)).exitCode, 0);
            struct stat st {};
            ASSERT_EQ(::stat(k.Path("out.ym").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.group);
            EXPECT_NE(k.Read("out.ym"), kOld);
        }
    }
}

// A new output gets the mode every tool gives a new file; a hard link to the
// old output keeps the old contents, the output's name the new ones.
TEST(Replace, ANewFileAndAHardLinkToTheOldOne) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const bool pack : {true, false}) {
        SCOPED_TRACE(pack ? "packed" : "unpacked");
        Kovax k;
        k.WriteModule("song.xm", SmallModule());
        ASSERT_EQ(k.Run(Args(pack)).exitCode, 0);
        struct stat st {};
        ASSERT_EQ(::stat(k.Path("out.ym").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        const Bytes first = k.Read("out.ym");
        fs::create_hard_link(k.Path("out.ym"), k.Path("link.ym"));
        k.WriteModule("song.xm", NumberedSong(5));
        ASSERT_EQ(k.Run(Args(pack)).exitCode, 0);
        EXPECT_EQ(k.Read("link.ym"), first);
        EXPECT_NE(k.Read("out.ym"), first);
    }
}

// A small file system of its own (tmpfs), mounted for one test; only root may.
struct SmallFileSystem {
    fs::path path;
    bool mounted = false;
    SmallFileSystem(const fs::path& at, std::uint64_t bytes) : path(at) {
        fs::create_directory(path);
        const std::string options = "size=" + std::to_string(bytes);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) {
            ::umount(path.c_str());
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
};

// The output's file system fills up: where the song does not fit, and, packed,
// where the song fits but the archive does not. The old output stays, the run
// exits 101 and leaves nothing; where everything fits it is replaced.
TEST(Replace, AFullFileSystemKeepsTheOldOutput) {
    constexpr std::uint64_t kPage = 4096; // tmpfs counts whole pages
    const XmModule song = LongSong();
    Kovax reference;
    reference.WriteModule("song.xm", song);
    ASSERT_EQ(reference.Run({"song.xm", "out.ym"}).exitCode, 0);
    const std::uint64_t archivePages =
        (fs::file_size(reference.Path("out.ym")) + kPage - 1) / kPage;
    ASSERT_EQ(reference.Run({"song.xm", "out.ym", "-nopack"}).exitCode, 0);
    const std::uint64_t songPages = (fs::file_size(reference.Path("out.ym")) + kPage - 1) / kPage;
    struct Case {
        const char* what;
        std::uint64_t pages; // of the file system, the old output's page included
        bool packedFits;
        bool unpackedFits;
    } cases[] = {
        {"nothing but the old output", 1, false, false},
        {"half the song", 1 + songPages / 2, false, false},
        {"the song, not a page more", 1 + songPages, false, true},
        {"the song and all but a page of the archive", songPages + archivePages, false, true},
        {"the song and the archive", 1 + songPages + archivePages, true, true},
    };
    for (const Case& c : cases) {
        for (const bool pack : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pack ? ", packed" : ", unpacked"));
            Kovax k;
            SmallFileSystem small(k.dir.path / "small", c.pages * kPage);
            if (!small.mounted) {
                GTEST_SKIP() << "no tmpfs could be mounted (root may)";
            }
            k.WriteModule("song.xm", song);
            k.Write("small/out.ym", kOld);
            std::vector<std::string> args{"song.xm", "small/out.ym"};
            if (!pack) {
                args.push_back("-nopack");
            }
            const CommandResult r = k.Run(args);
            const bool fits = pack ? c.packedFits : c.unpackedFits;
            EXPECT_EQ(r.exitCode, fits ? 0 : 101) << r.out;
            if (fits) {
                EXPECT_NE(k.Read("small/out.ym"), kOld);
            } else {
                EXPECT_TRUE(r.out.ends_with("  *** I/O error #101: disk full while writing "
                                            "small/out.ym\n"))
                    << r.out;
                EXPECT_EQ(k.Read("small/out.ym"), kOld);
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(small.path), fs::directory_iterator()),
                      1);
        }
    }
}

} // namespace
} // namespace kovax::test
