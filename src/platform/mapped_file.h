// A whole input file as bytes in memory, read-only. A regular file is mapped,
// so that a module with large samples costs only the pages that are read; any
// other file is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovax::platform {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    std::span<const std::uint8_t> Bytes() const;
    const std::string& Name() const { return name_; }

    friend MappedFile MapFile(const std::string& name);

private:
    void Release() noexcept;

    std::string name_;               // the name it was opened under, used whole
    void* mapping_ = nullptr;        // the mapped pages, nullptr when read or empty
    std::size_t mappedBytes_ = 0;    // length of the mapping
    std::vector<std::uint8_t> read_; // the bytes of a file that could not be mapped
};

// Opens `name` and makes its bytes available. A failed open or read throws IoError.
MappedFile MapFile(const std::string& name);

} // namespace kovax::platform
