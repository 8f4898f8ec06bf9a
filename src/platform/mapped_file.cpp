/*
 * Makes a file's bytes available through one view, whether they come from a mapping or from a
 * buffer. MapFile tries to map a regular file that is not empty and falls back to reading to the
 * end; Bytes picks the mapping whenever there is one. The object owns both kinds of storage, so a
 * span from Bytes must not outlive it.
 */
#include "platform/mapped_file.h"

#include "platform/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kovax::platform {

namespace {

// Closes the descriptor when the mapping is made or the read is done.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::vector<std::uint8_t> ReadToEnd(int fd, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, "cannot read", name);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

} // namespace

// The pointer and length are cleared in the source, so its destructor does not unmap the pages
// that now belong here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : name_(std::move(other.name_)), mapping_(std::exchange(other.mapping_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)), read_(std::move(other.read_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping has to go before its pointer is overwritten, or nothing could unmap it
        // any more.
        Release();
        name_ = std::move(other.name_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
        read_ = std::move(other.read_);
    }
    return *this;
}

MappedFile::~MappedFile() {
    Release();
}

// Clearing both fields makes a second call do nothing. The buffer in `read_` is left alone.
void MappedFile::Release() noexcept {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mappedBytes_);
        mapping_ = nullptr;
        mappedBytes_ = 0;
    }
}

std::span<const std::uint8_t> MappedFile::Bytes() const {
    if (mapping_ != nullptr) {
        return {static_cast<const std::uint8_t*>(mapping_), mappedBytes_};
    }
    return read_;
}

MappedFile MapFile(const std::string& name) {
    MappedFile file;
    file.name_ = name;
    Descriptor d{::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) {
        ThrowErrno(errno, "cannot open", name);
    }
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        ThrowErrno(errno, "cannot read", name);
    }
    // mmap refuses a length of 0, so an empty file goes to ReadToEnd. So does a file that reports
    // size 0 but has content, as many under /proc do.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* at =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, d.fd, 0);
        // A failed mapping is not an error here; the file is read instead.
        if (at != MAP_FAILED) {
            file.mapping_ = at;
            file.mappedBytes_ = static_cast<std::size_t>(st.st_size);
            // `d` closes the descriptor on return, and the mapping stays valid without it.
            return file;
        }
    }
    file.read_ = ReadToEnd(d.fd, name);
    return file;
}

} // namespace kovax::platform
