/*
 * Opens regular files and reads them in two ways: front to back for files being packed, and at any
 * offset for archives. Both ways go through OpenRegularFile, and both repeat short or interrupted
 * reads until the buffer is full. They differ at the end of the file, where ReadSome returns a
 * smaller count and ReadAt throws.
 */
#include "archive_file.h"

#include "failure.h"
#include "member_name.h"
#include "platform/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::lha {

platform::File OpenRegularFile(const std::string& path) {
    platform::File file;
    file.name = path;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        platform::ThrowErrno(errno, "cannot open", Printable(path));
    }
    // Examines the open descriptor, not the path, so the answer holds for the very file that will
    // be read even if the name now leads elsewhere.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        platform::ThrowErrno(errno, "cannot examine", Printable(path));
    }
    if (!S_ISREG(st.st_mode)) {
        throw Failure(Printable(path) + ": not a regular file");
    }
    // A regular file never blocks; clearing the flag keeps the reads plain.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

// For a buffer that is not empty, 0 means the end of the file; PackFile ends its loop on that.
std::size_t ReadSome(platform::File& file, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::read(file.fd, out.data() + done, out.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            platform::ThrowErrno(errno, "cannot read", Printable(file.name));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

FileSource::FileSource(const std::string& path) : file_(OpenRegularFile(path)) {
    struct stat st {};
    if (::fstat(file_.fd, &st) != 0) {
        platform::ThrowErrno(errno, "cannot examine", Printable(path));
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

// Fills `out` completely or throws. pread takes its own offset and leaves the file position alone,
// so calls may come in any order.
void FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(file_.fd, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            platform::ThrowErrno(errno, "cannot read", Printable(file_.name));
        }
        if (got == 0) {
            // The file shrank since it was opened.
            platform::ThrowReadPastEnd(Printable(file_.name));
        }
        done += static_cast<std::size_t>(got);
    }
}

} // namespace kovax::lha
