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

// Each Write() is one WriteAll() on the file.
class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    void Write(std::span<const std::uint8_t> bytes) override { WriteAll(file_, bytes); }

private:
    File& file_; // open for writing; closed by its owner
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
