#include "safe_file.h"

#include "failure.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::lha {

namespace {

constexpr mode_t kNewFileMode = 0666;   // before the umask, as every tool creates files
constexpr int kTemporaryAttempts = 100; // names tried before giving up

[[noreturn]] void Fail(const std::string& action, const std::string& path, int err) {
    throw Failure(action + " " + path + " (" + std::strerror(err) + ")");
}

// Closes the descriptor and removes the temporary file unless released.
struct TemporaryFile {
    int fd = -1;      // open descriptor, -1 once closed
    std::string name; // the temporary name, empty once renamed
    ~TemporaryFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!name.empty()) {
            ::unlink(name.c_str());
        }
    }
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(put);
    }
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
    info.device = st.st_dev;
    info.inode = st.st_ino;
    return info;
}

bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::optional<mode_t> mode, std::optional<std::time_t> mtime) {
    const std::string dir = platform::DirName(path);
    TemporaryFile temp;
    for (int attempt = 0; temp.fd < 0; ++attempt) {
        const std::string name = platform::JoinPath(
            dir, ".kovax-lha-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        temp.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (temp.fd >= 0) {
            temp.name = name;
        } else if (errno != EEXIST || attempt + 1 == kTemporaryAttempts) {
            Fail("cannot create", path, errno);
        }
    }
    WriteAll(temp.fd, bytes, path);
    if (mode && ::fchmod(temp.fd, *mode) != 0) {
        Fail("cannot set the permissions of", path, errno);
    }
    if (mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*mtime, 0}};
        if (::futimens(temp.fd, times) != 0) {
            Fail("cannot set the time of", path, errno);
        }
    }
    // On the disk before the rename, so that a crash cannot leave an empty file
    // under the final name.
    if (::fsync(temp.fd) != 0) {
        Fail("cannot write", path, errno);
    }
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) {
        Fail("cannot write", path, errno);
    }
    if (::rename(temp.name.c_str(), path.c_str()) != 0) {
        Fail("cannot write", path, errno);
    }
    temp.name.clear();
}

} // namespace kovax::lha
