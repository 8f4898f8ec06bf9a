// kovax-lha end to end: each case runs the built program in a temporary
// directory and compares its console text, exit code and the files it leaves.
#include "tools/lzh/lha_fixtures.h"
#include "lzh/lzh.h"
#include "support/run_command.h"
#include "tools/kovax-lha/lha_cli.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Writes a file with the fixed time stamp.
void Put(const TempDir& dir, const std::string& name, const Bytes& content) {
    WriteBytes(dir.path / name, content);
    SetMtime(dir.path / name, kFixedTime);
}

// The members of an archive, by the library's reader; they point into `archive`.
std::vector<lzh::ArchiveMember> Members(const Bytes& archive) {
    return lzh::ReadArchive(archive);
}

void ExpectSuccess(const CommandResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// One line on standard error, and exit code 1.
void ExpectFailure(const CommandResult& r, const std::string& message) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kovax-lha: " + message + "\n");
}

TEST(KovaxLhaUsage, AWrongCommandLineGivesTheUsageText) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{}, "kovax-lha: no command given"},
        {{"z", "a.lzh"}, "kovax-lha: unknown command 'z'"},
        {{"a", "-q", "a.lzh", "x"}, "kovax-lha: unknown switch '-q'"},
        {{"l", "-f"}, "kovax-lha: no archive given"},
        {{"m", "-m", "-h0", "-n2", "a.lzh"}, "kovax-lha: no files to add"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const CommandResult r = Lha(dir.path, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.firstLine;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
        EXPECT_NE(r.err.find("\nusage: kovax-lha COMMAND [-SWITCH ...] ARCHIVE [FILE ...]\n"),
                  std::string::npos);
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
        {{"a", "x.lzh", "sub"}, "sub is not a regular file"},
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

// Two stored members built by hand, so that every listed number is known.
Bytes HandBuiltArchive() {
    HandMember a = StoredMember("a.txt", {'h', 'e', 'l', 'l', 'o'});
    a.dosTime = 0x645C; // 12:34:56
    HandMember b = StoredMember("b.txt", {'o', 'k'});
    b.directory = "docs";
    b.unixTime = 1735689600; // 2025-01-01 00:00:00 UTC
    return Concat({Level0Member(a), Level2Member(b), Bytes{0}});
}

TEST(KovaxLhaList, ListsSizesRatioMethodDateAndName) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    const CommandResult r = Lha(dir.path, {"l", "hand.lzh"});
    ExpectSuccess(r);
    EXPECT_EQ(r.out, "  Original     Packed  Ratio Method  Date                Name\n"
                     "---------- ---------- ------ ------- ------------------- --------\n"
                     "         5          5 100.0% -lh0-   2025-01-01 12:34:56 a.txt\n"
                     "         2          2 100.0% -lh0-   2025-01-01 00:00:00 docs/b.txt\n"
                     "---------- ---------- ------ ------- ------------------- --------\n"
                     "         7          7 100.0%                             2 files\n");
}

TEST(KovaxLhaTest, ChecksEveryMemberAndReportsACrcError) {
    TempDir dir;
    Bytes archive = HandBuiltArchive();
    WriteBytes(dir.path / "hand.lzh", archive);
    const CommandResult good = Lha(dir.path, {"t", "hand.lzh"});
    ExpectSuccess(good);
    EXPECT_EQ(good.out, "a.txt: OK\ndocs/b.txt: OK\n");

    archive[29] ^= 0x01; // the first byte of a.txt's content, after 24 + 5 header bytes
    WriteBytes(dir.path / "bad.lzh", archive);
    const CommandResult bad = Lha(dir.path, {"t", "bad.lzh"});
    ExpectFailure(bad, "bad.lzh: CRC error in a.txt");
    EXPECT_EQ(bad.out, "");
}

TEST(KovaxLhaExtract, XAndEUnpackWhatAWroteWithItsTime) {
    TempDir dir;
    const Bytes song = RegisterLikeData(300, 5);
    const Bytes text = RandomBytes(1000, 6);
    Put(dir, "song.bin", song);
    Put(dir, "text.bin", text);
    ExpectSuccess(Lha(dir.path, {"a", "x.lzh", "song.bin", "text.bin"}));
    for (const std::string command : {"x", "e"}) {
        TempDir out;
        fs::copy_file(dir.path / "x.lzh", out.path / "x.lzh");
        ExpectSuccess(Lha(out.path, {command, "x.lzh"}));
        EXPECT_EQ(FileNames(out.path), (std::vector<std::string>{"song.bin", "text.bin", "x.lzh"}));
        EXPECT_EQ(ReadBytes(out.path / "song.bin"), song);
        EXPECT_EQ(ReadBytes(out.path / "text.bin"), text);
        struct stat st {};
        ASSERT_EQ(::stat((out.path / "song.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, kFixedTime);
    }
}

TEST(KovaxLhaExtract, OverwritesAnExistingFileOnlyWithF) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    WriteBytes(dir.path / "a.txt", {'o', 'l', 'd'});
    ExpectFailure(Lha(dir.path, {"x", "hand.lzh"}), "a.txt exists (-f overwrites)");
    EXPECT_EQ(Text(ReadBytes(dir.path / "a.txt")), "old");
    ExpectSuccess(Lha(dir.path, {"x", "-f", "hand.lzh"}));
    EXPECT_EQ(Text(ReadBytes(dir.path / "a.txt")), "hello");
    EXPECT_EQ(Text(ReadBytes(dir.path / "b.txt")), "ok");
}

TEST(KovaxLhaExtract, NamedMembersOnly) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    ExpectSuccess(Lha(dir.path, {"x", "hand.lzh", "docs/b.txt"}));
    EXPECT_EQ(FileNames(dir.path), (std::vector<std::string>{"b.txt", "hand.lzh"}));
    ExpectFailure(Lha(dir.path, {"t", "hand.lzh", "a.txt", "c.txt"}), "no member named c.txt");
}

TEST(KovaxLhaExtract, WritesOnlyTheLastComponentOfAMemberName) {
    TempDir dir;
    fs::create_directory(dir.path / "work");
    WriteBytes(dir.path / "work/names.lzh",
               Concat({Level0Member(StoredMember("../evil.txt", {'1'})),
                       Level0Member(StoredMember("/tmp/abs.txt", {'2'})),
                       Level0Member(StoredMember("DIR\\DOS.TXT", {'3'})),
                       Level0Member(StoredMember("sub/dir/ok.txt", {'4'})), Bytes{0}}));
    ExpectSuccess(Lha(dir.path / "work", {"x", "names.lzh"}));
    EXPECT_EQ(FileNames(dir.path / "work"),
              (std::vector<std::string>{"DOS.TXT", "abs.txt", "evil.txt", "names.lzh", "ok.txt"}));
    EXPECT_EQ(Text(ReadBytes(dir.path / "work/evil.txt")), "1");
    EXPECT_TRUE(FileNames(dir.path).empty()) << "nothing lands outside work/";
}

TEST(KovaxLhaExtract, RefusesNamesWithoutAFileName) {
    for (const std::string name : {"..", "sub/..", "", "dir/"}) {
        TempDir dir;
        WriteBytes(dir.path / "bad.lzh",
                   Concat({Level0Member(StoredMember(name, {'x'})), Bytes{0}}));
        ExpectFailure(Lha(dir.path, {"x", "bad.lzh"}),
                      "unsafe member name '" + name + "' is not extracted");
        EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"bad.lzh"});
    }
}

TEST(KovaxLhaDamage, DamagedArchivesGiveOneMessageAndNoCrash) {
    TempDir source;
    Put(source, "song.bin", RegisterLikeData(400, 7));
    ExpectSuccess(Lha(source.path, {"a", "good.lzh", "song.bin"}));
    const Bytes good = ReadBytes(source.path / "good.lzh");
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes flipped = good;
    flipped[flipped.size() / 2] ^= 0x10;
    Bytes levelThree = good;
    levelThree[20] = 3;
    Bytes noise = RandomBytes(300, 9);
    noise[0] |= 0x01; // a zero would be an empty archive
    struct Case {
        const char* what;
        Bytes archive;
    } cases[] = {
        {"truncated", truncated},
        {"flipped bit", flipped},
        {"level 3", levelThree},
        {"noise", noise},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"l", "t", "x"}) {
            TempDir dir;
            WriteBytes(dir.path / "bad.lzh", c.archive);
            const CommandResult r = Lha(dir.path, {command, "bad.lzh"});
            SCOPED_TRACE(std::string(c.what) + ", command " + command);
            EXPECT_EQ(r.signal, 0);
            if (command == "l" && std::string(c.what) == "flipped bit") {
                EXPECT_EQ(r.exitCode, 0); // the headers are intact; only t and x unpack
                continue;
            }
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.rfind("kovax-lha: bad.lzh: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"bad.lzh"});
        }
    }
}

} // namespace
} // namespace kovax::test
