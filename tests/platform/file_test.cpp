/*
 * Checks the file functions of the platform layer on real files in temporary folders: opening,
 * creating, writing, seeking, testing for existence and moving. Failures arrive as IoError; for a
 * failed system call its code follows from errno and, for ENOENT, from whether the folder in the
 * name exists. CatchIoError runs an action and hands back the error, so its code and message can
 * be compared. Files written through a File are closed before they are read back.
 */
#include "platform/platform.h"
#include "support/io_errors.h"
#include "support/run_command.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

using test::TempDir;

using test::CatchIoError;

// ENOENT does not say whether the file or its folder is missing, so the name decides: 2 when the
// folder exists, 3 when it does not. An errno without a number of its own here, such as EMFILE,
// comes back unchanged.
TEST(ExitCodeForErrno, MapsTheCommonCausesToTheirDosNumbers) {
    TempDir dir;
    const std::string inDir = dir / "song.xm";
    const std::string inMissingDir = dir / "missing/song.xm";
    struct Case {
        int err;
        std::string name;
        int code;
    } cases[] = {
        {ENOENT, inDir, 2},      {ENOENT, inMissingDir, 3},
        {ENOTDIR, inDir, 3},     {EACCES, inDir, 5},
        {EPERM, inDir, 5},       {EROFS, inDir, 5},
        {EISDIR, inDir, 5},      {ENOSPC, inDir, 101},
        {EMFILE, inDir, EMFILE}, {ENAMETOOLONG, inDir, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitCodeForErrno(c.err, c.name), c.code) << "errno " << c.err << " " << c.name;
    }
}

TEST(File, AReadPastTheEndIsError100NamingTheFile) {
    IoError error = CatchIoError([] { ThrowReadPastEnd("songs/short.xm"); });
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(std::string(error.what()), "read past the end of songs/short.xm");
}

TEST(File, OpenFailuresCarryTheirExitCodes) {
    TempDir dir;
    EXPECT_EQ(CatchIoError([&] { OpenForReading(dir / "none.xm"); }).code(), 2);
    EXPECT_EQ(CatchIoError([&] { OpenForReading(dir / "none/none.xm"); }).code(), 3);
    EXPECT_EQ(CatchIoError([&] { CreateForWriting(dir / "none/out.ym"); }).code(), 3);
    std::filesystem::create_directory(dir / "sub");
    // The name is that of a folder, which cannot be opened for writing; EISDIR is one of the
    // causes that map to 5.
    EXPECT_EQ(CatchIoError([&] { CreateForWriting(dir / "sub"); }).code(), 5);
}

TEST(File, AccessDeniedIsError5) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root is never denied access";
    }
    TempDir dir;
    test::WriteBytes(dir / "locked.xm", {1});
    std::filesystem::permissions(dir / "locked.xm", std::filesystem::perms::none);
    EXPECT_EQ(CatchIoError([&] { OpenForReading(dir / "locked.xm"); }).code(), 5);
}

TEST(File, FullDiskIsError101) {
    File file = CreateForWriting("/dev/full");
    std::vector<std::uint8_t> bytes(4096, 0);
    // WriteAll reports the failure itself, with no flush or close needed, unlike a FileSink, which
    // may hold a write this small.
    IoError error = CatchIoError([&] { WriteAll(file, bytes); });
    EXPECT_EQ(error.code(), 101);
    EXPECT_EQ(std::string(error.what()), "disk full while writing /dev/full");
}

TEST(File, CreateReplacesAnExistingFile) {
    TempDir dir;
    const std::string name = dir / "out.ym";
    // The old file is longer than the new one, so any of its 100 bytes left behind would show in
    // the comparison.
    test::WriteBytes(name, std::vector<std::uint8_t>(100, 7));
    File file = CreateForWriting(name);
    WriteAll(file, std::vector<std::uint8_t>{1, 2});
    WriteAll(file, std::vector<std::uint8_t>{3});
    Close(file);
    EXPECT_EQ(test::ReadBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(File, SeekToRewritesInPlace) {
    TempDir dir;
    const std::string name = dir / "archive.lzh";
    File file = CreateForWriting(name);
    WriteAll(file, std::vector<std::uint8_t>{1, 2, 3, 4});
    SeekTo(file, 1);
    WriteAll(file, std::vector<std::uint8_t>{9});
    // Offset 4 is the end of the four bytes, so this write makes the file longer, while the one at
    // offset 1 replaced a byte and left its neighbours alone.
    SeekTo(file, 4);
    WriteAll(file, std::vector<std::uint8_t>{5});
    Close(file);
    EXPECT_EQ(test::ReadBytes(name), (std::vector<std::uint8_t>{1, 9, 3, 4, 5}));
}

TEST(FileExists, ReadableRegularFilesOnly) {
    TempDir dir;
    test::WriteBytes(dir / "song.xm", {1});
    std::filesystem::permissions(dir / "song.xm", std::filesystem::perms::owner_read);
    std::filesystem::create_directory(dir / "folder.xm");
    // The target is relative and is resolved from the folder that holds the link, not from the
    // current directory.
    std::filesystem::create_symlink("song.xm", dir / "link.xm");
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir / "fifo.xm").c_str(), 0666), 0);
    EXPECT_TRUE(FileExists(dir / "song.xm")); // read-only input counts as present
    EXPECT_TRUE(FileExists(dir / "link.xm")); // a link to one is one
    EXPECT_FALSE(FileExists(dir / "folder.xm"));
    EXPECT_FALSE(FileExists(dir / "none.xm"));
    EXPECT_FALSE(FileExists(dir / "fifo.xm")); // and the check does not wait for a writer
    EXPECT_FALSE(FileExists("/dev/null"));
}

TEST(MoveFile, RenamesAndReportsAMissingSource) {
    TempDir dir;
    test::WriteBytes(dir / "a", {9});
    MoveFile(dir / "a", dir / "b");
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(test::ReadBytes(dir / "b"), std::vector<std::uint8_t>{9});
    // "a" is gone after the first move, and its folder still exists, hence 2 and not 3.
    EXPECT_EQ(CatchIoError([&] { MoveFile(dir / "a", dir / "c"); }).code(), 2);
}

} // namespace
} // namespace kovax::platform
