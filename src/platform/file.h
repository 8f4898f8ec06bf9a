// File services: POSIX files with exact-count reads and writes. Every failure
// throws an IoError that carries the run's exit code (see io_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kovax::platform {

// Permissions of a newly created file before the umask, as every tool creates files.
inline constexpr mode_t kNewFileMode = 0666;

// An open file. The name is kept for the failure reports.
struct File {
    int fd = -1;      // the POSIX descriptor, -1 when closed
    std::string name; // the name it was opened under, used whole

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File(); // closes without a report; use Close() where the result matters
};

// Opens an existing file for reading, at offset 0.
File OpenForReading(const std::string& name);

// Creates the file anew for writing, replacing any file of that name.
File CreateForWriting(const std::string& name);

// Creates a file that does not exist yet, never through a symbolic link.
File CreateExclusive(const std::string& name);

// The same for a file that every report (of its creation, and of each write
// to it) names `shown`: the output, for the file that will replace it.
File CreateExclusive(const std::string& name, const std::string& shown);

// Sets the read or write position to `offset` from the start.
void SeekTo(File& file, std::uint64_t offset);

// Writes all of `bytes`; fewer stored is error 101 (a full disk).
void WriteAll(File& file, std::span<const std::uint8_t> bytes);

// Closes the file and reports a failing close.
void Close(File& file);

// True when `name` is a regular file (links followed) that can be opened for
// reading. A FIFO, a device or a directory is no input file. Never throws and
// never waits.
bool FileExists(const std::string& name);

// Gives the file `from` the second name `to` (a hard link); false when the
// file system cannot, or `to` is taken. Never throws.
bool LinkFile(const std::string& from, const std::string& to);

// Renames `from` to `to`, copying across file systems when a rename cannot.
// A failure throws an IoError.
void MoveFile(const std::string& from, const std::string& to);

// Whole-file helpers for tools and tests.
std::vector<std::uint8_t> ReadWholeFile(const std::string& name);
// Up to `count` bytes from the start of `name`: fewer when the file is
// shorter, none when it cannot be opened or read (nothing is thrown).
std::vector<std::uint8_t> ReadFileStart(const std::string& name, std::size_t count);
void WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace kovax::platform
