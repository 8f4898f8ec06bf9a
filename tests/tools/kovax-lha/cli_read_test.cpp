// kovax-lha end to end, the reading commands l, v, t and x: each case runs the
// built program in a temporary directory and compares its console text, exit
// code and the files it leaves.
#include "lzh/archive.h"
#include "support/run_command.h"
#include "tools/kovax-lha/lha_cli.h"
#include "tools/lzh/lha_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

// Lets file contents be compared with string literals, so that a mismatch prints as text and not
// as a list of byte values.
std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The whole text is compared, so column widths and rules are part of what is tested. Both members
// are stored (-lh0-), which makes packed and original size equal; the last line adds them up, 5 +
// 2 = 7, and leaves method and date blank.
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

    // Flipping the lowest bit turns the 'h' of "hello" into 'i'. Header and length stay valid, so
    // the CRC of the content is what has to catch it.
    archive[29] ^= 0x01; // the first byte of a.txt's content, after 24 + 5 header bytes
    WriteBytes(dir.path / "bad.lzh", archive);
    const CommandResult bad = Lha(dir.path, {"t", "bad.lzh"});
    ExpectFailure(bad, "bad.lzh: a.txt: CRC error");
    // The damaged member comes first, and the intact docs/b.txt after it gets no OK line either:
    // the command ends at the first CRC error.
    EXPECT_EQ(bad.out, "");
}

TEST(KovaxLhaExtract, XAndEUnpackWhatAWroteWithItsTime) {
    TempDir dir;
    const Bytes song = RegisterLikeData(300, 5);
    const Bytes text = RandomBytes(1000, 6);
    Put(dir.path / "song.bin", song);
    Put(dir.path / "text.bin", text);
    ExpectSuccess(Lha(dir.path, {"a", "x.lzh", "song.bin", "text.bin"}));
    for (const std::string command : {"x", "e"}) {
        // A new directory for each command: files left by x would make e fail, since existing
        // files are not overwritten without -f.
        TempDir out;
        fs::copy_file(dir.path / "x.lzh", out.path / "x.lzh");
        ExpectSuccess(Lha(out.path, {command, "x.lzh"}));
        EXPECT_EQ(FileNames(out.path), (std::vector<std::string>{"song.bin", "text.bin", "x.lzh"}));
        EXPECT_EQ(ReadBytes(out.path / "song.bin"), song);
        EXPECT_EQ(ReadBytes(out.path / "text.bin"), text);
        // The keyword struct is needed because a function is called stat as well.
        struct stat st {};
        ASSERT_EQ(::stat((out.path / "song.bin").c_str(), &st), 0);
        // The file was written just now, so this time can only have come from the archive.
        EXPECT_EQ(st.st_mtime, kFixedTime);
    }
}

TEST(KovaxLhaExtract, OverwritesAnExistingFileOnlyWithF) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    WriteBytes(dir.path / "a.txt", {'o', 'l', 'd'});
    // The refusal must come before the file is opened for writing; the next check, that the old
    // content is still there, would fail if it had been truncated first.
    ExpectFailure(Lha(dir.path, {"x", "hand.lzh"}), "a.txt exists (-f overwrites)");
    EXPECT_EQ(Text(ReadBytes(dir.path / "a.txt")), "old");
    ExpectSuccess(Lha(dir.path, {"x", "-f", "hand.lzh"}));
    EXPECT_EQ(Text(ReadBytes(dir.path / "a.txt")), "hello");
    // The member is called docs/b.txt, but it lands beside the archive without its directory.
    EXPECT_EQ(Text(ReadBytes(dir.path / "b.txt")), "ok");
}

TEST(KovaxLhaExtract, NamedMembersOnly) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    // A member is chosen by its full stored name, while the file written carries the last
    // component alone.
    ExpectSuccess(Lha(dir.path, {"x", "hand.lzh", "docs/b.txt"}));
    EXPECT_EQ(FileNames(dir.path), (std::vector<std::string>{"b.txt", "hand.lzh"}));
    // One unknown name is enough to fail the run, even though a.txt exists and is intact.
    ExpectFailure(Lha(dir.path, {"t", "hand.lzh", "a.txt", "c.txt"}), "no member named c.txt");
}

TEST(KovaxLhaExtract, WritesOnlyTheLastComponentOfAMemberName) {
    TempDir dir;
    // The archive sits one level down, so that a member that climbed out with "../" would land in
    // dir, where the last check can see it.
    fs::create_directory(dir.path / "work");
    // One name for each way out of the directory: a parent step, an absolute path and a DOS path
    // with backslashes, then an ordinary subdirectory. The closing zero byte is the archive's end
    // marker.
    WriteBytes(dir.path / "work/names.lzh",
               Concat({Level0Member(StoredMember("../evil.txt", {'1'})),
                       Level0Member(StoredMember("/tmp/abs.txt", {'2'})),
                       Level0Member(StoredMember("DIR\\DOS.TXT", {'3'})),
                       Level0Member(StoredMember("sub/dir/ok.txt", {'4'})), Bytes{0}}));
    ExpectSuccess(Lha(dir.path / "work", {"x", "names.lzh"}));
    EXPECT_EQ(FileNames(dir.path / "work"),
              (std::vector<std::string>{"DOS.TXT", "abs.txt", "evil.txt", "names.lzh", "ok.txt"}));
    EXPECT_EQ(Text(ReadBytes(dir.path / "work/evil.txt")), "1");
    // work/ itself lies in dir and the list is still expected to be empty, so FileNames does not
    // count directories.
    EXPECT_TRUE(FileNames(dir.path).empty()) << "nothing lands outside work/";
}

TEST(KovaxLhaExtract, RefusesNamesWithoutAFileName) {
    // After the last slash these names leave either ".." or nothing, so no file name remains to
    // write to. "sub/.." shows that the check looks at the last component and not just at the
    // whole name.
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
    Put(source.path / "song.bin", RegisterLikeData(400, 7));
    ExpectSuccess(Lha(source.path, {"a", "good.lzh", "song.bin"}));
    const Bytes good = ReadBytes(source.path / "good.lzh");
    // Half of the file keeps the header at its front but loses the end of the packed data.
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes flipped = good;
    // The middle byte lies in the packed data, behind the header. That is why l still succeeds on
    // this archive below, while t and x must fail.
    flipped[flipped.size() / 2] ^= 0x10;
    Bytes levelThree = good;
    // Byte 20 of the header holds its level.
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
            // rfind with position 0 matches at the start alone, so this is a test for a prefix.
            // Together with the count of one newline it demands a single message that begins with
            // the program and archive names.
            EXPECT_EQ(r.err.rfind("kovax-lha: bad.lzh: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // A failed x must leave no partly written song.bin behind.
            EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"bad.lzh"});
        }
    }
}

TEST(KovaxLhaList, VerboseAddsTheCrcAndTheHeaderLevel) {
    TempDir dir;
    WriteBytes(dir.path / "hand.lzh", HandBuiltArchive());
    const CommandResult r = Lha(dir.path, {"v", "hand.lzh"});
    ExpectSuccess(r);
    char a[8];
    char b[8];
    // Four hex digits and the terminating null need five bytes. The expected CRCs are computed
    // from the members' contents, "hello" and "ok", so no constant has to be kept in step with the
    // archive.
    std::snprintf(a, sizeof a, "%04X", ReferenceCrc16({'h', 'e', 'l', 'l', 'o'}));
    std::snprintf(b, sizeof b, "%04X", ReferenceCrc16({'o', 'k'}));
    // The two members have different header levels, 0 and 2, so the Lv column is seen with both.
    EXPECT_EQ(r.out,
              "  Original     Packed  Ratio Method  CRC  Lv Date                Name\n"
              "---------- ---------- ------ ------- ---- -- ------------------- --------\n"
              "         5          5 100.0% -lh0-   " +
                  std::string(a) +
                  "  0 2025-01-01 12:34:56 a.txt\n"
                  "         2          2 100.0% -lh0-   " +
                  std::string(b) +
                  "  2 2025-01-01 00:00:00 docs/b.txt\n"
                  "---------- ---------- ------ ------- ---- -- ------------------- --------\n"
                  "         7          7 100.0%                                     2 files\n");
}

TEST(KovaxLhaList, AnArchiveOfNoMembersListsNone) {
    TempDir dir;
    // A single zero byte is the end marker with no member before it, hence a valid archive. A file
    // of no bytes at all is refused, as the test of files that are no archive shows.
    WriteBytes(dir.path / "empty.lzh", Bytes{0});
    const CommandResult r = Lha(dir.path, {"l", "empty.lzh"});
    ExpectSuccess(r);
    // With an original size of 0 there is no ratio to work out, so the total line shows "-" in
    // that column.
    EXPECT_EQ(r.out, "  Original     Packed  Ratio Method  Date                Name\n"
                     "---------- ---------- ------ ------- ------------------- --------\n"
                     "---------- ---------- ------ ------- ------------------- --------\n"
                     "         0          0      -                             0 files\n");
}

// A file that does not begin with a member header is no archive to any of the
// reading commands, whatever its first bytes happen to say.
TEST(KovaxLhaRead, AFileThatIsNoArchiveIsCalledSo) {
    // Long enough to hold a header and with a valid level in its place, so a reader that looked at
    // the level alone would take it for an archive.
    Bytes levelTwoLike(40, 'x');
    levelTwoLike[20] = 2; // where a header keeps its level
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"a level byte in place", levelTwoLike},
        {"a YM file", {'Y', 'M', '5', '!', 'L', 'e', 'O', 'n', 'A', 'r', 'D', '!'}},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"l", "v", "t", "x"}) {
            SCOPED_TRACE(std::string(c.what) + ", command " + command);
            TempDir dir;
            WriteBytes(dir.path / "song.ym", c.bytes);
            const CommandResult r = Lha(dir.path, {command, "song.ym"});
            ExpectFailure(r, "song.ym: not an LHA archive");
            // l and v must find out that this is no archive before they print the table heading.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"song.ym"});
        }
    }
}

// Cut at a member boundary, an archive lacks its end byte: t says so after
// testing what is there, l and x still list and extract the whole members.
TEST(KovaxLhaRead, AnArchiveWithoutItsEndByte) {
    TempDir dir;
    const Bytes song = RegisterLikeData(200, 3);
    Put(dir.path / "song.bin", song);
    Put(dir.path / "one.bin", {'1'});
    ExpectSuccess(Lha(dir.path, {"a", "whole.lzh", "song.bin", "one.bin"}));
    Bytes archive = ReadBytes(dir.path / "whole.lzh");
    // Makes sure that the byte removed next is the end marker; otherwise the cut would go into the
    // last member's data.
    ASSERT_EQ(archive.back(), 0);
    archive.pop_back();
    // Extracting beside the source files would fail, because song.bin and one.bin exist there.
    TempDir out;
    WriteBytes(out.path / "cut.lzh", archive);

    const CommandResult test = Lha(out.path, {"t", "cut.lzh"});
    ExpectFailure(test, "cut.lzh: archive ends without its end marker");
    // Both OK lines are still printed, so the missing marker is reported after the members and not
    // in place of them.
    EXPECT_EQ(test.out, "song.bin: OK\none.bin: OK\n");

    const CommandResult list = Lha(out.path, {"l", "cut.lzh"});
    ExpectSuccess(list);
    EXPECT_NE(list.out.find("2 files"), std::string::npos) << list.out;

    ExpectSuccess(Lha(out.path, {"x", "cut.lzh"}));
    EXPECT_EQ(FileNames(out.path), (std::vector<std::string>{"cut.lzh", "one.bin", "song.bin"}));
    EXPECT_EQ(ReadBytes(out.path / "song.bin"), song);
}

// A FIFO would make a reader wait for a writer that never comes; the timeout
// ends the child if it waits all the same.
TEST(KovaxLhaRead, AFifoIsNoArchive) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path / "pipe.lzh").c_str(), 0600), 0);
    // A directory can be opened for reading too, so it needs the same refusal as the FIFO.
    fs::create_directory(dir.path / "dir.lzh");
    for (const std::string name : {"pipe.lzh", "dir.lzh"}) {
        for (const std::string command : {"l", "v", "t", "x"}) {
            SCOPED_TRACE(name + ", command " + command);
            // The limit of 20 seconds keeps a hanging reader from holding up the tests; RunCommand
            // would then report SIGKILL in r.signal, which the next line checks first.
            const CommandResult r = Lha(dir.path, {command, name}, 20);
            EXPECT_EQ(r.signal, 0) << "kovax-lha waited";
            ExpectFailure(r, name + ": not a regular file");
        }
    }
    // Neither the FIFO nor the directory counts as a file here, so an empty list means that no
    // command created one.
    EXPECT_TRUE(FileNames(dir.path).empty());
}

// The messages about a member called `name`, and its line in l, show it as `shown`.
void MessagesShowTheName(const std::string& name, const std::string& shown) {
    const Bytes content{'r', 'e', 'd'};
    // A level 0 member ends with its content, so the last byte is the 'd' of "red". It becomes
    // 'e', and the stored CRC no longer fits.
    Bytes crc = Level0Member(StoredMember(name, content));
    crc[crc.size() - 1] ^= 0x01;
    HandMember lzs = StoredMember(name, content);
    lzs.method = "-lzs-";
    // The header still states three bytes of content, but two are left and no end marker follows.
    Bytes cut = Level0Member(StoredMember(name, content));
    cut.pop_back();
    struct Case {
        const char* what;
        Bytes archive;
        std::string command;
        std::string message;
        // Set for the write failure alone: 5000 bytes of content against a limit of 4096.
        // RunCommand has the child ignore SIGXFSZ, so the write returns an error that the program
        // can report.
        std::optional<std::uint64_t> fileSizeLimit;
    } cases[] = {
        {"CRC error", Concat({crc, Bytes{0}}), "t", "bad.lzh: " + shown + ": CRC error", {}},
        {"unknown method",
         Concat({Level0Member(lzs), Bytes{0}}),
         "x",
         "bad.lzh: " + shown + ": unsupported method -lzs-",
         {}},
        {"truncated", cut, "l", "bad.lzh: " + shown + ": packed data ends early", {}},
        {"write failure", Concat({Level0Member(StoredMember(name, Bytes(5000, 'r'))), Bytes{0}}),
         "x", "disk full while writing ./" + shown, 4096},
        {"exists",
         Concat({Level0Member(StoredMember(name, content)), Bytes{0}}),
         "x",
         shown + " exists (-f overwrites)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir.path / "bad.lzh", c.archive);
        if (std::string(c.what) == "exists") {
            // The file on disk carries the raw name, control characters included. The program has
            // to find it under that name and still show the cleaned one.
            WriteBytes(dir.path / name, {'o', 'l', 'd'});
        }
        // Built by hand because this run needs the file size limit.
        Command command;
        command.argv = {KOVAX_LHA_EXE, c.command, "bad.lzh"};
        command.cwd = dir.path;
        command.fileSizeLimit = c.fileSizeLimit;
        const CommandResult r = RunCommand(command);
        // A full disk has an exit code of its own, 101; the other failures give 1.
        ExpectFailure(r, c.message, c.fileSizeLimit ? 101 : 1);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    }
    TempDir dir;
    WriteBytes(dir.path / "good.lzh",
               Concat({Level0Member(StoredMember(name, content)), Bytes{0}}));
    const CommandResult list = Lha(dir.path, {"l", "good.lzh"});
    EXPECT_EQ(list.exitCode, 0);
    // The name is the last column, so it must stand between a space and the end of the line.
    EXPECT_NE(list.out.find(" " + shown + "\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find(name), std::string::npos);
}

// Every message about a member shows its name as l does, control characters
// as '?' (C0, and C1 both as a byte and in UTF-8), so that a name cannot send
// escape sequences to the terminal.
TEST(KovaxLhaRead, MessagesShowMemberNamesAsTheListingDoes) {
    // In the first name ESC alone becomes '?', and "[31m" stays as ordinary text. In the second,
    // the byte 9B and the UTF-8 pair C2 9B each become one '?'. The literals are split after \x9b
    // because the digits that follow would otherwise be read as part of the hex escape.
    for (const auto& [name, shown] :
         {std::pair<std::string, std::string>{"evil\x1b[31m.txt", "evil?[31m.txt"},
          {"evil\x9b"
           "31m\xc2\x9b"
           "0m.txt",
           "evil?31m?0m.txt"}}) {
        SCOPED_TRACE(shown);
        MessagesShowTheName(name, shown);
    }
}

// A member that states a size of 4 GB over a few hundred bytes of packed data fails
// as soon as the data run out, without ever holding what it states.
TEST(KovaxLhaRead, AMemberStatingFourGigabytesFailsWhenItsDataRunOut) {
    TempDir dir;
    Put(dir.path / "song.bin", RegisterLikeData(500, 1));
    ExpectSuccess(Lha(dir.path, {"a", "song.lzh", "song.bin"}));
    Bytes archive = ReadBytes(dir.path / "song.lzh");
    // Bytes 11 to 14 hold the original size. Four times FF is 4294967295, the largest value the
    // field can state; the packed size is left as it was.
    for (std::size_t i = 11; i < 15; ++i) {
        archive[i] = 0xFF;
    }
    // Byte 0 gives the header's length and byte 1 the low eight bits of the sum of the bytes from
    // 2 on. The sum has to be made anew, or the changed header would be refused before its size is
    // used.
    unsigned sum = 0;
    for (std::size_t i = 2; i < 2u + archive[0]; ++i) {
        sum += archive[i];
    }
    archive[1] = static_cast<std::uint8_t>(sum);
    TempDir out;
    WriteBytes(out.path / "big.lzh", archive);
    for (const std::string command : {"t", "x"}) {
        SCOPED_TRACE(command);
        const CommandResult r = Lha(out.path, {command, "big.lzh"}, 60);
        ExpectFailure(r, "big.lzh: song.bin: packed data ends early");
    }
    // The x that failed must not leave the part of song.bin it had unpacked.
    EXPECT_EQ(FileNames(out.path), std::vector<std::string>{"big.lzh"});
    const CommandResult list = Lha(out.path, {"l", "big.lzh"});
    ExpectSuccess(list);
    // l does not unpack, so it succeeds and shows the size as the header states it.
    EXPECT_NE(list.out.find("4294967295"), std::string::npos) << list.out;
}

} // namespace
} // namespace kovax::test
