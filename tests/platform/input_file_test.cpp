#include "platform/file.h"
#include "platform/input_file.h"
#include "platform/io_error.h"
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

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    }
    return bytes;
}

using test::CatchIoError;

TEST(ReadInputFile, GivesARegularFilesBytes) {
    TempDir dir;
    const std::string name = dir / "song.xm";
    const std::vector<std::uint8_t> bytes = Pattern(100000);
    test::WriteBytes(name, bytes);
    const InputFile file = ReadInputFile(name);
    EXPECT_EQ(file.name, name);
    EXPECT_EQ(file.bytes, bytes);
}

TEST(ReadInputFile, AnEmptyFileHasNoBytes) {
    TempDir dir;
    test::WriteBytes(dir / "empty.xm", {});
    EXPECT_TRUE(ReadInputFile(dir / "empty.xm").bytes.empty());
}

// A file cut short after its size was taken: what is missing is a read past
// its end, error 100, as for a file that was short from the start.
TEST(ReadInput, AFileThatShrinksWhileItIsReadEndsEarly) {
    TempDir dir;
    const std::string name = dir / "song.xm";
    const std::vector<std::uint8_t> bytes = Pattern(200000);
    for (const std::size_t left : {std::size_t{0}, std::size_t{70000}, bytes.size() - 1}) {
        SCOPED_TRACE(left);
        test::WriteBytes(name, bytes);
        File file = OpenForReading(name);
        ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(left)), 0);
        const IoError error = CatchIoError([&] { ReadInput(file, bytes.size()); });
        EXPECT_EQ(error.code(), kExitShortRead);
        EXPECT_EQ(std::string(error.what()), "read past the end of " + name);
    }
    // Bytes it gains meanwhile are not read; the stated size is.
    test::WriteBytes(name, bytes);
    File file = OpenForReading(name);
    EXPECT_EQ(ReadInput(file, 1000),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1000));
}

TEST(ReadInputFile, FailuresCarryTheirExitCodesAndReports) {
    TempDir dir;
    IoError missing = CatchIoError([&] { ReadInputFile(dir / "none.xm"); });
    EXPECT_EQ(missing.code(), 2);
    EXPECT_EQ(std::string(missing.what()),
              "cannot open " + (dir / "none.xm") + " (No such file or directory)");
    EXPECT_EQ(CatchIoError([&] { ReadInputFile(dir / "none/none.xm"); }).code(), 3);
    // A directory opens but cannot be read.
    std::filesystem::create_directory(dir / "folder.xm");
    IoError folder = CatchIoError([&] { ReadInputFile(dir / "folder.xm"); });
    EXPECT_EQ(folder.code(), 5);
    EXPECT_EQ(std::string(folder.what()),
              "cannot read " + (dir / "folder.xm") + " (Is a directory)");
}

TEST(ReadInputFile, AnInputThatIsNoRegularFileIsReadToItsEnd) {
    // A pipe, written and closed before it is read; more than one chunk of
    // 64 KB, so the pipe is made large enough to hold all of it.
    const std::vector<std::uint8_t> bytes = Pattern(150000);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    if (::fcntl(ends[1], F_SETPIPE_SZ, 1 << 18) < static_cast<int>(bytes.size())) {
        ::close(ends[0]);
        ::close(ends[1]);
        GTEST_SKIP() << "the pipe cannot hold " << bytes.size() << " bytes";
    }
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    const InputFile file = ReadInputFile(name);
    ::close(ends[0]);
    EXPECT_EQ(file.name, name);
    EXPECT_EQ(file.bytes, bytes);
}

} // namespace
} // namespace kovax::platform
