// kovax-lha end to end, the command line and the writing commands: each case
// runs the built program in a temporary directory and compares its console
// text, exit code and the files it leaves.
#include "lzh/archive.h"
#include "support/run_command.h"
#include "support/sanitizers.h"
#include "tools/kovax-lha/lha_cli.h"
#include "tools/lzh/lha_fixtures.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

// Writes a file with the fixed time stamp.
void Put(const TempDir& dir, const std::string& name, const Bytes& content) {
    test::Put(dir.path / name, content);
}

// The members of an archive, by the library's reader; they point into `archive`.
std::vector<lzh::ArchiveMember> Members(const Bytes& archive) {
    return lzh::ReadArchive(archive);
}

// The usage text, as -h prints it and a wrong command line appends it.
const std::string kUsage =
    "usage: kovax-lha COMMAND [-SWITCH ...] ARCHIVE [FILE ...]\n"
    "       kovax-lha -h | --help | --version\n"
    "commands:\n"
    "  a  add the files (a member of the same name is replaced)\n"
    "  m  as a, then delete the files\n"
    "  l  list the members\n"
    "  v  list the members with their CRC and header level\n"
    "  t  test the members' CRCs\n"
    "  x  extract into the current directory (e does the same)\n"
    "switches (before ARCHIVE):\n"
    "  -m   never ask (kovax-lha never does)\n"
    "  -h0  level-0 headers, the only level written\n"
    "  -n2  no progress display (there is none)\n"
    "  -f   let extraction overwrite existing files\n"
    "Members are written as -lh5- with generic level-0 headers, the form YM players read.\n"
    "Extraction keeps only the last part of a member's name (after '/' or '\\').\n";

TEST(KovaxLhaUsage, HelpAndVersionGoToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-h"}, kUsage},
        {{"--help"}, kUsage},
        {{"l", "-h", "a.lzh"}, kUsage},
        {{"a", "-m", "--help"}, kUsage},
        {{"--version"}, "kovax-lha " KOVAX_VERSION "\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const CommandResult r = Lha(dir.path, c.args);
        ExpectSuccess(r);
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    EXPECT_TRUE(FileNames(dir.path).empty());
}

TEST(KovaxLhaUsage, AWrongCommandLineGivesTheUsageText) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{}, "kovax-lha: no command given"},
        {{"z", "a.lzh"}, "kovax-lha: unknown command 'z'"},
        {{"a", "-q", "a.lzh", "x"}, "kovax-lha: unknown switch '-q'"},
        // What the user typed is echoed with control characters as '?', C1 too.
        {{"z\x1b[2J\x9b"
          "2J"},
         "kovax-lha: unknown command 'z?[2J?2J'"},
        {{"a", "-\xc2\x9bq", "a.lzh", "x"}, "kovax-lha: unknown switch '-?q'"},
        {{"l", "-f"}, "kovax-lha: no archive given"},
        {{"m", "-m", "-h0", "-n2", "a.lzh"}, "kovax-lha: no files to add"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const CommandResult r = Lha(dir.path, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.firstLine;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.firstLine + "\n" + kUsage);
    }
    EXPECT_TRUE(FileNames(dir.path).empty());
}

TEST(KovaxLhaUsage, HeaderLevels1And2AreRefused) {
    TempDir dir;
    Put(dir, "a.bin", {1, 2, 3});
    for (const std::string level : {"1", "2"}) {
        ExpectFailure(Lha(dir.path, {"a", "-h" + level, "out.lzh", "a.bin"}),
                      "header level " + level +
                          " is not written: YM players read level 0 only (-h0)");
    }
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"a.bin"});
}

TEST(KovaxLhaAdd, WritesTheGenericLevel0HeaderByteForByte) {
    TempDir dir;
    const Bytes content = RegisterLikeData(100, 1);
    Put(dir, "SONG.BIN", content);
    ExpectSuccess(Lha(dir.path, {"a", "song.lzh", "SONG.BIN"}));
    const Bytes archive = ReadBytes(dir.path / "song.lzh");
    ASSERT_GT(archive.size(), 33u);

    const std::uint32_t packed = static_cast<std::uint32_t>(archive.size() - 32 - 1);
    const std::uint16_t crc = ReferenceCrc16(content);
    Bytes expected{
        30,
        0, // 22 + 8 name bytes; the checksum is filled in below
        '-',
        'l',
        'h',
        '5',
        '-',
        static_cast<std::uint8_t>(packed),
        static_cast<std::uint8_t>(packed >> 8),
        0,
        0,
        static_cast<std::uint8_t>(content.size()),
        static_cast<std::uint8_t>(content.size() >> 8),
        0,
        0,
        0x5C,
        0x64, // 12:34:56 as DOS time: 12 << 11 | 34 << 5 | 56 / 2
        0x21,
        0x5A, // 2025-01-01 as DOS date: 45 << 9 | 1 << 5 | 1
        0x20,
        0x00,
        8, // attribute, level 0, name length
        'S',
        'O',
        'N',
        'G',
        '.',
        'B',
        'I',
        'N',
        static_cast<std::uint8_t>(crc),
        static_cast<std::uint8_t>(crc >> 8),
    };
    unsigned sum = 0;
    for (std::size_t i = 2; i < expected.size(); ++i) {
        sum += expected[i];
    }
    expected[1] = static_cast<std::uint8_t>(sum);
    EXPECT_EQ(Bytes(archive.begin(), archive.begin() + 32), expected);
    EXPECT_EQ(archive.back(), 0) << "a single zero byte ends the archive";

    // The same file gives the same archive, run after run.
    ExpectSuccess(Lha(dir.path, {"a", "again.lzh", "SONG.BIN"}));
    EXPECT_EQ(ReadBytes(dir.path / "again.lzh"), archive);
}

TEST(KovaxLhaAdd, ReplacesAMemberOfTheSameNameAndKeepsTheOthers) {
    TempDir dir;
    Put(dir, "A.BIN", RandomBytes(500, 1));
    Put(dir, "B.BIN", RegisterLikeData(50, 2));
    ExpectSuccess(Lha(dir.path, {"a", "x.lzh", "A.BIN", "B.BIN"}));
    const Bytes before = ReadBytes(dir.path / "x.lzh");
    const Bytes memberA(Members(before)[0].raw.begin(), Members(before)[0].raw.end());

    const Bytes newB = RegisterLikeData(70, 3);
    Put(dir, "B.BIN", newB);
    Put(dir, "C.BIN", {'c'});
    ExpectSuccess(Lha(dir.path, {"a", "x.lzh", "B.BIN", "C.BIN"}));
    const Bytes after = ReadBytes(dir.path / "x.lzh");
    const std::vector<lzh::ArchiveMember> members = Members(after);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(Bytes(members[0].raw.begin(), members[0].raw.end()), memberA);
    EXPECT_EQ(members[1].header.name, "B.BIN");
    EXPECT_EQ(lzh::UnpackMember(members[1]), newB);
    EXPECT_EQ(members[2].header.name, "C.BIN");
}

TEST(KovaxLhaAdd, NewArchivesGetOrdinaryPermissionsAndReplacedOnesKeepTheirs) {
    TempDir dir;
    Put(dir, "a.bin", {1});
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ExpectSuccess(Lha(dir.path, {"a", "new.lzh", "a.bin"}));
    EXPECT_EQ(fs::status(dir.path / "new.lzh").permissions(), static_cast<fs::perms>(0666 & ~mask));
    fs::permissions(dir.path / "new.lzh", static_cast<fs::perms>(0640));
    ExpectSuccess(Lha(dir.path, {"a", "new.lzh", "a.bin"}));
    EXPECT_EQ(fs::status(dir.path / "new.lzh").permissions(), static_cast<fs::perms>(0640));
}

TEST(KovaxLhaAdd, RefusesWhatWouldMakeAWrongArchive) {
    TempDir dir;
    Put(dir, "a.bin", {1});
    fs::create_directory(dir.path / "sub");
    Put(dir, "sub/a.bin", {2});
    ExpectSuccess(Lha(dir.path, {"a", "own.lzh", "a.bin"}));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"a", "x.lzh", "a.bin", "sub/a.bin"}, "two files named a.bin"},
        {{"a", "x.lzh", "sub/"}, "no file name in 'sub/'"},
        {{"a", "x.lzh", "sub"}, "sub: not a regular file"},
        {{"a", "x.lzh", "missing.bin"}, "cannot open missing.bin (No such file or directory)"},
        {{"m", "own.lzh", "own.lzh"}, "own.lzh is the archive itself"},
        {{"a", "x.lzh", std::string(234, 'n')},
         "file name longer than 233 bytes: " + std::string(234, 'n')},
    };
    Put(dir, std::string(234, 'n'), {3});
    for (const Case& c : cases) {
        ExpectFailure(Lha(dir.path, c.args), c.message);
    }
    EXPECT_FALSE(fs::exists(dir.path / "x.lzh"));
    EXPECT_TRUE(fs::exists(dir.path / "own.lzh"));
}

TEST(KovaxLhaMove, TakesTheFileAsTheConverterAsksAndDeletesIt) {
    TempDir dir;
    const Bytes ym = RegisterLikeData(200, 4);
    Put(dir, "!!tmpym.bin", ym);
    const CommandResult r = Lha(dir.path, {"m", "-m", "-h0", "-n2", "./SONG.YM", "!!tmpym.bin"});
    ExpectSuccess(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"SONG.YM"});
    const Bytes archive = ReadBytes(dir.path / "SONG.YM");
    const std::vector<lzh::ArchiveMember> members = Members(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].header.name, "!!tmpym.bin");
    EXPECT_EQ(lzh::UnpackMember(members[0]), ym);
}

TEST(KovaxLhaMove, KeepsTheFileWhenTheArchiveCannotBeWritten) {
    TempDir dir;
    Put(dir, "!!tmpym.bin", {1, 2, 3});
    ExpectFailure(Lha(dir.path, {"m", "-m", "-h0", "-n2", "missing/SONG.YM", "!!tmpym.bin"}),
                  "cannot create missing/SONG.YM (No such file or directory)");
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"!!tmpym.bin"});
    EXPECT_EQ(ReadBytes(dir.path / "!!tmpym.bin"), (Bytes{1, 2, 3}));
}

// SIGINT, SIGTERM and SIGHUP while the archive is written: kovax-lha removes
// its temporary file and ends with the signal; the file to move stays.
TEST(KovaxLhaMove, ASignalRemovesTheTemporaryArchive) {
    Bytes noise(std::size_t{2} << 20);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        Put(dir, "!!tmpym.bin", noise);
        Command command;
        command.argv = {KOVAX_LHA_EXE, "m", "-m", "-h0", "-n2", "SONG.YM", "!!tmpym.bin"};
        command.cwd = dir.path;
        command.whileRunning = [&](int pid) {
            for (int wait = 0; wait < 10000; ++wait) {
                if (FileNames(dir.path).size() > 1) {
                    ::kill(pid, signal); // the temporary archive is there
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        const CommandResult r = RunCommand(command);
        EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"!!tmpym.bin"});
    }
}

// A file-size limit fails the write as a full disk does (exit status 101),
// instead of killing the program by SIGXFSZ; nothing is left.
TEST(KovaxLhaAdd, AFileSizeLimitIsAFullDisk) {
    TempDir dir;
    Put(dir, "song.bin", RegisterLikeData(20000, 3));
    Command command;
    command.argv = {KOVAX_LHA_EXE, "a", "song.lzh", "song.bin"};
    command.cwd = dir.path;
    command.fileSizeLimit = 1000;
    command.defaultFileSizeSignal = true;
    const CommandResult r = RunCommand(command);
    EXPECT_EQ(r.signal, 0);
    ExpectFailure(r, "disk full while writing song.lzh", 101);
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"song.bin"});
}

// The converter packs from a directory of its own: the member is named by the
// file's last component alone, the archive comes out byte for byte as when
// the file is packed from where it lies, and of that directory only the file
// itself goes.
TEST(KovaxLhaMove, TakesAFileFromAPrivateDirectoryUnderItsBaseName) {
    TempDir dir;
    const Bytes ym = RegisterLikeData(300, 9);
    fs::create_directory(dir.path / ".kovax-run");
    Put(dir, ".kovax-run/!!tmpym.bin", ym);
    // The converter keeps a second name for the song while the archiver works.
    fs::create_hard_link(dir.path / ".kovax-run/!!tmpym.bin", dir.path / ".kovax-run/song.keep");
    Put(dir, ".kovax-run/other.bin", {1});
    ExpectSuccess(
        Lha(dir.path, {"m", "-m", "-h0", "-n2", ".kovax-run/SONG.YM", ".kovax-run/!!tmpym.bin"}));
    EXPECT_EQ(FileNames(dir.path / ".kovax-run"),
              (std::vector<std::string>{"SONG.YM", "other.bin", "song.keep"}));

    TempDir here;
    Put(here, "!!tmpym.bin", ym);
    ExpectSuccess(Lha(here.path, {"m", "-m", "-h0", "-n2", "SONG.YM", "!!tmpym.bin"}));
    const Bytes archive = ReadBytes(dir.path / ".kovax-run/SONG.YM");
    EXPECT_EQ(archive, ReadBytes(here.path / "SONG.YM"));
    const std::vector<lzh::ArchiveMember> members = Members(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].header.name, "!!tmpym.bin");
    EXPECT_EQ(lzh::UnpackMember(members[0]), ym);
}

TEST(KovaxLhaAdd, RefusesToAddToAFileThatIsNoArchive) {
    TempDir dir;
    Put(dir, "a.bin", {1});
    const Bytes text{'n', 'o', 't', 'e', 's', '\n'};
    Put(dir, "notes.txt", text);
    ExpectFailure(Lha(dir.path, {"a", "notes.txt", "a.bin"}), "notes.txt: not an LHA archive");
    EXPECT_EQ(ReadBytes(dir.path / "notes.txt"), text);
    // An empty file is taken for an empty archive.
    Put(dir, "empty.lzh", {});
    ExpectSuccess(Lha(dir.path, {"a", "empty.lzh", "a.bin"}));
    EXPECT_EQ(Members(ReadBytes(dir.path / "empty.lzh")).size(), 1u);
}

// Neither the archive nor a file to add may be a FIFO: opening one to read
// would wait for a writer. The timeout ends the child if it waits all the same.
TEST(KovaxLhaAdd, RefusesAFifoAsArchiveOrFile) {
    TempDir dir;
    Put(dir, "a.bin", {1});
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    constexpr int kSeconds = 20;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"a", "pipe", "a.bin"}, "pipe: not a regular file"},
        {{"m", "x.lzh", "pipe"}, "pipe: not a regular file"},
    };
    for (const Case& c : cases) {
        const CommandResult r = Lha(dir.path, c.args, kSeconds);
        EXPECT_EQ(r.signal, 0) << "kovax-lha " << c.args[0] << " waited on the FIFO";
        ExpectFailure(r, c.message);
    }
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"a.bin"});
}

TEST(KovaxLhaMove, OutOfMemoryEndsWithCode8AndKeepsTheFile) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
    }
    TempDir dir;
    Bytes data(300000);
    std::uint32_t x = 1;
    for (std::uint8_t& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    Put(dir, "!!tmpym.bin", data);
    Command command;
    command.argv = {KOVAX_LHA_EXE, "m", "-m", "-h0", "-n2", "SONG.YM", "!!tmpym.bin"};
    command.cwd = dir.path;
    // Half a megabyte above what its usage text needs: the program starts,
    // but its match tables and buffers do not fit.
    Command usage;
    usage.argv = {KOVAX_LHA_EXE, "--help"};
    const std::uint64_t start = StartingAddressSpace(usage);
    ASSERT_GT(start, 0u);
    command.addressSpaceLimit = start + (512u << 10);
    const CommandResult r = RunCommand(command);
    EXPECT_EQ(r.err, "kovax-lha: out of memory\n");
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"!!tmpym.bin"});
    EXPECT_EQ(ReadBytes(dir.path / "!!tmpym.bin"), data);
}

} // namespace
} // namespace kovax::test
