/*
 * Wraps POSIX descriptors in a move-only owner and turns failed calls into exceptions. The open
 * functions hand their descriptor to Wrap, and reads and writes then loop until the work is done,
 * since one system call may move fewer bytes than asked. A writer has to end with Close, because
 * the destructor drops the result of its close. The probing functions and ReadFileStart answer
 * with a plain value instead of throwing an IoError.
 */
#include "platform/file.h"

#include "platform/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kovax::platform {

namespace {

// Takes ownership of `fd`. It is stored before the name is copied, so if that copy throws, the
// destructor of `file` still closes it.
File Wrap(int fd, const std::string& name) {
    File file;
    file.fd = fd;
    file.name = name;
    return file;
}

} // namespace

// The source is left with -1, so only one of the two destructors closes the descriptor.
File::File(File&& other) noexcept : fd(std::exchange(other.fd, -1)), name(std::move(other.name)) {}

File& File::operator=(File&& other) noexcept {
    // On a self-move the close below would leave this object holding a descriptor that is already
    // closed.
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
        name = std::move(other.name);
    }
    return *this;
}

File::~File() {
    if (fd >= 0) {
        ::close(fd);
    }
}

File CreateExclusive(const std::string& name) {
    return CreateExclusive(name, name);
}

File CreateExclusive(const std::string& name, const std::string& shown) {
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        // The exit code is worked out from the real path `name`, while the text shows `shown`.
        ThrowErrno(errno, "cannot create", name, shown);
    }
    return Wrap(fd, shown);
}

File OpenForReading(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ThrowErrno(errno, "cannot open", name);
    }
    return Wrap(fd, name);
}

File CreateForWriting(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        ThrowErrno(errno, "cannot create", name);
    }
    return Wrap(fd, name);
}

void SeekTo(File& file, std::uint64_t offset) {
    if (::lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowErrno(errno, "cannot seek in", file.name);
    }
}

void WriteAll(File& file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write moves `done` on and the rest is offered again: if 60 of 100 bytes are
        // taken, the next call passes 40 bytes from offset 60.
        ssize_t put = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Caught before ThrowErrno so that the report says the disk is full; EFBIG would
            // otherwise end the run with its own errno number.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                throw IoError(kExitShortWrite, "disk full while writing " + file.name);
            }
            ThrowErrno(errno, "cannot write", file.name);
        }
        // With no progress and no errno to report, going round again could loop forever.
        if (put == 0) {
            throw IoError(kExitShortWrite, "disk full while writing " + file.name);
        }
        done += static_cast<std::size_t>(put);
    }
}

void Close(File& file) {
    // The descriptor is taken out first, so when this function throws, the destructor does not
    // close the same number again. EINTR is not retried, as Linux has released the descriptor by
    // then.
    int fd = std::exchange(file.fd, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
        if (errno == ENOSPC || errno == EDQUOT) {
            throw IoError(kExitShortWrite, "disk full while writing " + file.name);
        }
        ThrowErrno(errno, "cannot close", file.name);
    }
}

bool FileExists(const std::string& name) {
    // The type is checked before the open, so a FIFO or device is not opened at all; O_NONBLOCK
    // covers a name that changes into a FIFO between the two calls.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool LinkFile(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0;
}

void MoveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    // EXDEV alone leads to the copy; any other errno means that the move itself failed.
    if (errno != EXDEV) {
        ThrowErrno(errno, "cannot move " + from + " to", to);
    }
    // Another file system: copy, and delete the source only once the copy is complete.
    std::vector<std::uint8_t> bytes = ReadWholeFile(from);
    WriteWholeFile(to, bytes);
    ::unlink(from.c_str());
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& name) {
    File file = OpenForReading(name);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, "cannot read", name);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    Close(file);
    return bytes;
}

std::vector<std::uint8_t> ReadFileStart(const std::string& name, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::size_t have = 0;
    while (have < count) {
        const ssize_t got = ::read(fd, bytes.data() + have, count - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error both stop here and keep what has arrived: with `count` 16
        // and a file of 10 bytes, the result is cut to 10.
        if (got <= 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(have);
    return bytes;
}

void WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    File file = CreateForWriting(name);
    WriteAll(file, bytes);
    // An explicit close, so that a write error the system reports only now still reaches the
    // caller.
    Close(file);
}

} // namespace kovax::platform
