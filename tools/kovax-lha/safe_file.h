// File operations that never leave a half-written file behind: a new file is
// written under a temporary name in its own directory and renamed into place
// once it is complete and closed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace kovax::lha {

// What kovax-lha needs to know about an existing file.
struct FileInfo {
    bool regular = false;  // a regular file (links followed)
    mode_t mode = 0;       // its permission bits
    std::time_t mtime = 0; // its modification time
    dev_t device = 0;      // with `inode`, tells whether two names are one file
    ino_t inode = 0;       // see `device`
};

// The file's information, or nullopt when no file has this name. Other
// failures (a directory on the way that cannot be searched) throw Failure.
std::optional<FileInfo> StatFile(const std::string& path);

// True when something, even a dangling symbolic link, has this name.
bool NameTaken(const std::string& path);

// Writes `bytes` to `path` through a temporary file in the same directory.
// The new file gets `mode` (the old file's, when one is replaced) or else 0666
// less the umask, and `mtime` when given. On failure the temporary file is
// removed, `path` is as it was, and Failure is thrown.
void WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::optional<mode_t> mode, std::optional<std::time_t> mtime);

} // namespace kovax::lha
