// One cell of a row in the song text: note, instrument, volume column and effect,
// in the notation trackers display (C#4, 01, v48, A0F).
#pragma once

#include "xmbuild/xm_builder.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovax::xmcompose {

// A field of a cell that cannot be read; the caller adds the line and channel.
class CellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cell written as `fields`: none (an empty cell) or four of them. `instruments` is
// the number of instruments defined so far; a cell may play only those.
xmbuild::XmCell ReadCell(const std::vector<std::string>& fields, std::size_t instruments);

} // namespace kovax::xmcompose
