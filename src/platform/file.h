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

// Reads exactly `buffer.size()` bytes; fewer is error 100 ("read past the end of ...").
void ReadExact(File& file, std::span<std::uint8_t> buffer);

// Moves the read position `count` bytes on. A seek past the end does not fail by
// itself; the next read notices the missing bytes.
void Skip(File& file, std::uint64_t count);

// Sets the read or write position to `offset` from the start.
void SeekTo(File& file, std::uint64_t offset);

// The current position from the start of the file.
std::uint64_t Position(File& file);

// Writes all of `bytes`; fewer stored is error 101 (a full disk).
void WriteAll(File& file, std::span<const std::uint8_t> bytes);

// Closes the file and reports a failing close.
void Close(File& file);

// True when `name` can be opened for reading and is not a directory. Never throws.
bool FileExists(const std::string& name);

// Deletes `name`; the result is not examined (a missing file is not an error).
void RemoveFileQuietly(const std::string& name);

// Renames `from` to `to`, copying across file systems when a rename cannot.
// A failure throws an IoError.
void MoveFile(const std::string& from, const std::string& to);

// Whole-file helpers for tools and tests.
std::vector<std::uint8_t> ReadWholeFile(const std::string& name);
void WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace kovax::platform
