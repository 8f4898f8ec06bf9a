// Where a writer's bytes go: a file on disk, or memory (the fuzz harness and
// the tests). A writer sees only Write(), so it writes the same bytes in the
// same pieces to either.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kovax::platform {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all of `bytes`; a failure throws IoError.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Writes go to the file in pieces of up to 64 KB: a writer's small pieces cost
// one system call each otherwise. Flush() before the file is closed.
class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    void Write(std::span<const std::uint8_t> bytes) override;
    // Writes what is held; a failure throws IoError.
    void Flush();

private:
    static constexpr std::size_t kPieceBytes = 65536;

    File& file_;                     // open for writing; closed by its owner
    std::vector<std::uint8_t> held_; // bytes not written yet, fewer than kPieceBytes
};

// Collects the bytes, and the size of every Write() in order.
class MemorySink : public ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        writeSizes_.push_back(bytes.size());
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    const std::vector<std::size_t>& WriteSizes() const { return writeSizes_; }

private:
    std::vector<std::uint8_t> bytes_;     // everything written, in order
    std::vector<std::size_t> writeSizes_; // the size of each Write()
};

} // namespace kovax::platform
