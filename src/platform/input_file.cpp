#include "platform/input_file.h"

#include "platform/io_error.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::platform {

namespace {

constexpr std::size_t kChunkBytes = 65536; // read at a time from a file of unknown size

// Reads into `into` from `at` until it is full or the file ends; gives the
// bytes it holds then.
std::size_t ReadUpTo(File& file, std::vector<std::uint8_t>& into, std::size_t at) {
    while (at < into.size()) {
        const ssize_t got = ::read(file.fd, into.data() + at, into.size() - at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, "cannot read", file.name);
        }
        if (got == 0) {
            break;
        }
        at += static_cast<std::size_t>(got);
    }
    return at;
}

// A vector of `size` bytes, or error 12 when the memory cannot hold it.
std::vector<std::uint8_t> Buffer(std::uint64_t size, const std::string& name) {
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowErrno(ENOMEM, "cannot read", name);
    } catch (const std::length_error&) {
        ThrowErrno(ENOMEM, "cannot read", name);
    }
}

} // namespace

std::vector<std::uint8_t> ReadInput(File& file, std::optional<std::uint64_t> statedSize) {
    if (statedSize) {
        std::vector<std::uint8_t> bytes = Buffer(*statedSize, file.name);
        if (ReadUpTo(file, bytes, 0) < bytes.size()) {
            ThrowReadPastEnd(file.name);
        }
        return bytes;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t held = 0;;) {
        bytes.resize(held + kChunkBytes);
        held = ReadUpTo(file, bytes, held);
        if (held < bytes.size()) {
            bytes.resize(held); // the end
            return bytes;
        }
    }
}

InputFile ReadInputFile(const std::string& name) {
    File file = OpenForReading(name);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        ThrowErrno(errno, "cannot read", name);
    }
    std::optional<std::uint64_t> size;
    if (S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
    }
    InputFile input{name, ReadInput(file, size)};
    Close(file);
    return input;
}

} // namespace kovax::platform
