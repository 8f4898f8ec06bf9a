// Files that kovax-lha reads: archives and the files it adds. Only regular
// files are opened, and opening never waits: a FIFO or a device would block
// a reader that has no business with one.
#pragma once

#include "lzh/archive.h"
#include "platform/file.h"

#include <cstdint>
#include <span>
#include <string>

namespace kovax::lha {

// Opens `path` for reading. A file that is missing or cannot be opened is an
// IoError; anything but a regular file is a Failure ("NAME: not a regular file").
platform::File OpenRegularFile(const std::string& path);

// Reads up to `out.size()` bytes; fewer only at the end of the file.
std::size_t ReadSome(platform::File& file, std::span<std::uint8_t> out);

// An archive in a regular file, read where the reader asks.
class FileSource final : public lzh::ArchiveSource {
public:
    explicit FileSource(const std::string& path);

    std::uint64_t Size() const override { return size_; }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    platform::File file_; // open for reading
    std::uint64_t size_;  // the file's size when it was opened
};

} // namespace kovax::lha
