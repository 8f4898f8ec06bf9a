// Files that kovax-lha writes never appear half-written: a new file is written
// under a temporary name in its own directory and renamed into place once it
// is complete and closed. A signal that ends the program meanwhile removes the
// temporary file (platform::SignalGuard).
#pragma once

#include "lzh/lzh.h"
#include "platform/file.h"
#include "platform/signals.h"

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
    off_t size = 0;        // its size in bytes
    dev_t device = 0;      // with `inode`, tells whether two names are one file
    ino_t inode = 0;       // see `device`
};

// The file's information, or nullopt when no file has this name. Other
// failures (a directory on the way that cannot be searched) throw Failure.
std::optional<FileInfo> StatFile(const std::string& path);

// True when something, even a dangling symbolic link, has this name.
bool NameTaken(const std::string& path);

// A file on its way to `path`. Until Commit() it lives under a temporary name
// beside `path`, which is removed if the object goes first, or by `guard`
// (when given) if a signal ends the program.
class SafeFile final : public lzh::ByteSink {
public:
    explicit SafeFile(const std::string& path, platform::SignalGuard* guard = nullptr);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Appends `bytes`.
    void Put(std::span<const std::uint8_t> bytes) override;

    // Bytes written so far.
    std::uint64_t Size() const { return size_; }

    // Writes `bytes` again at `offset`, over bytes already written.
    void Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // Gives the file `mode` (else 0666 less the umask) and `mtime` if any,
    // and puts it in place of `path`.
    void Commit(std::optional<mode_t> mode, std::optional<std::time_t> mtime);

private:
    // Renames the complete file to its final name.
    void PutInPlace();

    std::string path_;             // the final name
    std::string temporary_;        // the name until then; empty once renamed
    platform::File file_;          // open for writing until Commit()
    std::uint64_t size_ = 0;       // bytes written
    platform::SignalGuard* guard_; // removes the temporary file on a signal; nullptr for none
};

} // namespace kovax::lha
