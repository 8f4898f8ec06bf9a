// The text form of a song (examples/README.md describes it) and its reading into
// the description of an XM module, which the module builder turns into bytes.
#pragma once

#include "xmbuild/xm_builder.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kovax::xmcompose {

// A mistake in the song text, with the number of the line it is on (1 is the first).
class SongError : public std::runtime_error {
public:
    SongError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}

    int line() const noexcept { return line_; }

private:
    int line_; // line of the song text, 1 is the first
};

// Reads a whole song text. Throws SongError at the first mistake.
xmbuild::XmModule ParseSong(std::string_view text);

} // namespace kovax::xmcompose
