/*
 * Checks that MapFile gives the name and bytes of what it opens, be it a regular file, an empty
 * one or a pipe, and that missing files and folders fail with their exit codes and messages. The
 * bytes are seen through a span that belongs to the MappedFile, so each test keeps that object
 * alive while it compares. Moving the object takes name and bytes along.
 */
#include "platform/io_error.h"
#include "platform/mapped_file.h"
#include "support/io_errors.h"
#include "support/run_command.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

using test::TempDir;

// i * 31 alone would repeat every 256 bytes; i / 256 makes bytes 256 apart differ by one. Byte 0
// is 0, and byte 256 is 7936 + 1, which the cast cuts to 1.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    }
    return bytes;
}

// std::span has no operator==, so the bytes go into a vector for EXPECT_EQ.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

using test::CatchIoError;

TEST(MapFile, GivesARegularFilesBytes) {
    TempDir dir;
    const std::string name = dir / "song.xm";
    const std::vector<std::uint8_t> bytes = Pattern(100000);
    test::WriteBytes(name, bytes);
    const MappedFile file = MapFile(name);
    EXPECT_EQ(file.Name(), name);
    EXPECT_EQ(Copy(file.Bytes()), bytes);
}

TEST(MapFile, AnEmptyFileHasNoBytes) {
    TempDir dir;
    // mmap refuses a length of 0, so an empty file cannot simply be mapped like the others.
    test::WriteBytes(dir / "empty.xm", {});
    const MappedFile file = MapFile(dir / "empty.xm");
    EXPECT_TRUE(file.Bytes().empty());
}

TEST(MapFile, FailuresCarryTheirExitCodesAndReports) {
    TempDir dir;
    IoError missing = CatchIoError([&] { MapFile(dir / "none.xm"); });
    EXPECT_EQ(missing.code(), 2);
    EXPECT_EQ(std::string(missing.what()),
              "cannot open " + (dir / "none.xm") + " (No such file or directory)");
    EXPECT_EQ(CatchIoError([&] { MapFile(dir / "none/none.xm"); }).code(), 3);
    // A directory opens but cannot be read.
    std::filesystem::create_directory(dir / "folder.xm");
    IoError folder = CatchIoError([&] { MapFile(dir / "folder.xm"); });
    EXPECT_EQ(folder.code(), 5);
    EXPECT_EQ(std::string(folder.what()),
              "cannot read " + (dir / "folder.xm") + " (Is a directory)");
}

TEST(MapFile, AnInputThatIsNoRegularFileIsReadToItsEnd) {
    // A pipe, written and closed before it is read; more than one chunk of
    // 64 KB, so the pipe is made large enough to hold all of it.
    const std::vector<std::uint8_t> bytes = Pattern(150000);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // F_SETPIPE_SZ returns the capacity really set, or -1 when it is refused; both a refusal and
    // too small a pipe skip the test. 1 << 18 is 262144, enough for the 150000 bytes.
    if (::fcntl(ends[1], F_SETPIPE_SZ, 1 << 18) < static_cast<int>(bytes.size())) {
        ::close(ends[0]);
        ::close(ends[1]);
        GTEST_SKIP() << "the pipe cannot hold " << bytes.size() << " bytes";
    }
    // Nothing reads the pipe yet, so a write beyond its capacity would block for good. The write
    // end is closed next, or the reader would never see the end of the input.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    // /dev/fd/N names an open descriptor of this process, which gives the pipe a path. The read
    // end must stay open until MapFile has returned.
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    const MappedFile file = MapFile(name);
    ::close(ends[0]);
    EXPECT_EQ(file.Name(), name);
    // Both ends of the pipe are closed by now, so the bytes must not depend on them.
    EXPECT_EQ(Copy(file.Bytes()), bytes);
}

TEST(MappedFile, MovingKeepsTheBytes) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = Pattern(5000);
    test::WriteBytes(dir / "a.xm", bytes);
    test::WriteBytes(dir / "b.xm", {1, 2, 3});
    MappedFile first = MapFile(dir / "a.xm");
    MappedFile moved(std::move(first));
    EXPECT_EQ(moved.Name(), dir / "a.xm");
    EXPECT_EQ(Copy(moved.Bytes()), bytes);
    moved = MapFile(dir / "b.xm"); // the first mapping is given back
    EXPECT_EQ(Copy(moved.Bytes()), (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace kovax::platform
