#include "safe_file.h"

#include "failure.h"
#include "member_name.h"
#include "platform/io_error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::lha {

namespace {

constexpr int kTemporaryAttempts = 100; // names tried before giving up

// A full disk is reported as a failed write is, whichever step met it.
[[noreturn]] void Fail(const std::string& action, const std::string& path, int err) {
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
        throw platform::IoError(platform::kExitShortWrite,
                                "disk full while writing " + Printable(path));
    }
    throw Failure(action + " " + Printable(path) + " (" + std::strerror(err) + ")");
}

} // namespace

std::optional<FileInfo> StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        Fail("cannot examine", path, errno);
    }
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.mode = st.st_mode & 07777;
    info.mtime = st.st_mtime;
    info.size = st.st_size;
    info.device = st.st_dev;
    info.inode = st.st_ino;
    return info;
}

bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

SafeFile::SafeFile(const std::string& path, platform::SignalGuard* guard)
    : path_(path), guard_(guard) {
    const std::string dir = platform::DirName(path);
    const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard_);
    for (int attempt = 0; file_.fd < 0; ++attempt) {
        const std::string name = platform::JoinPath(
            dir, ".kovax-lha-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        file_.fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::kNewFileMode);
        if (file_.fd >= 0) {
            temporary_ = name;
            if (held) {
                guard_->Remember(*held, temporary_);
            }
        } else if (errno != EEXIST || attempt + 1 == kTemporaryAttempts) {
            Fail("cannot create", path, errno);
        }
    }
    // Failures are reported under the name the user gave.
    file_.name = Printable(path);
}

SafeFile::~SafeFile() {
    const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard_);
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        if (held) {
            guard_->Forget(*held, temporary_);
        }
    }
}

void SafeFile::Put(std::span<const std::uint8_t> bytes) {
    platform::WriteAll(file_, bytes);
    size_ += bytes.size();
}

void SafeFile::Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    platform::SeekTo(file_, offset);
    platform::WriteAll(file_, bytes);
    platform::SeekTo(file_, size_);
}

void SafeFile::Commit(std::optional<mode_t> mode, std::optional<std::time_t> mtime) {
    if (mode && ::fchmod(file_.fd, *mode) != 0) {
        Fail("cannot set the permissions of", path_, errno);
    }
    if (mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*mtime, 0}};
        if (::futimens(file_.fd, times) != 0) {
            Fail("cannot set the time of", path_, errno);
        }
    }
    // No sync before the rename: the rename alone keeps a half-written archive
    // from ever standing under the final name, and what reaches the disk when
    // is the system's business, as it is for gzip and the classic packer.
    platform::Close(file_);
    PutInPlace();
}

void SafeFile::PutInPlace() {
    // One step for a signal's clean-up: it finds the temporary file, or none.
    const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard_);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail("cannot write", path_, errno);
    }
    if (held) {
        guard_->Forget(*held, temporary_);
    }
    temporary_.clear();
}

} // namespace kovax::lha
