// A whole input file, read into memory. Read rather than mapped: a file that
// another program cuts short while it is read then delivers fewer bytes, which
// is error 100 like any input that ends early, where the pages of a mapping
// beyond the new end would kill the run with SIGBUS.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovax::platform {

struct InputFile {
    std::string name;                // the name it was opened under, used whole
    std::vector<std::uint8_t> bytes; // all of its bytes
};

// The bytes of the open `file`: exactly `statedSize` of them when its size is
// known (a regular file), fewer being error 100 (the file shrank while it was
// read; bytes it gained meanwhile are not read); otherwise every byte to its
// end. A failed read throws IoError, a size beyond the memory error 12.
std::vector<std::uint8_t> ReadInput(File& file, std::optional<std::uint64_t> statedSize);

// Opens `name` and reads it with ReadInput, the size of a regular file taken
// when it is opened. A failed open or read throws IoError.
InputFile ReadInputFile(const std::string& name);

} // namespace kovax::platform
