// Private to the module builders: appending fields of a stated width and byte
// order to a growing file, text fields, the tracker note names, and the cells
// of a pattern.
#pragma once

#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::xmbuild::detail {

using Bytes = std::vector<std::uint8_t>;

inline void Put8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

inline void PutLe16(Bytes& out, std::uint16_t value) {
    out.resize(out.size() + 2);
    platform::PutLe16(std::span<std::uint8_t, 2>(out.data() + out.size() - 2, 2), value);
}

inline void PutLe32(Bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    platform::PutLe32(std::span<std::uint8_t, 4>(out.data() + out.size() - 4, 4), value);
}

inline void PutBe16(Bytes& out, std::uint16_t value) {
    out.resize(out.size() + 2);
    platform::PutBe16(std::span<std::uint8_t, 2>(out.data() + out.size() - 2, 2), value);
}

// Overwrites the 16- or 32-bit little-endian field at `at` (a pointer filled in
// once the part it points to has its place).
inline void PatchLe16(Bytes& out, std::size_t at, std::uint16_t value) {
    platform::PutLe16(std::span<std::uint8_t, 2>(out.data() + at, 2), value);
}

inline void PatchLe32(Bytes& out, std::size_t at, std::uint32_t value) {
    platform::PutLe32(std::span<std::uint8_t, 4>(out.data() + at, 4), value);
}

// A text field of `width` bytes: the text, then zero bytes. `room` is the
// longest text the field takes (less than `width` where the format wants a
// terminating zero byte).
inline void PutText(Bytes& out, const std::string& text, std::size_t width, const char* what,
                    std::optional<std::size_t> room = std::nullopt) {
    const std::size_t longest = room.value_or(width);
    if (text.size() > longest) {
        throw std::invalid_argument(std::string(what) + " \"" + text + "\" is longer than " +
                                    std::to_string(longest) + " bytes");
    }
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + (width - text.size()), 0);
}

// Zero bytes up to the next multiple of `unit`.
inline void PadTo(Bytes& out, std::size_t unit) {
    out.resize((out.size() + unit - 1) / unit * unit, 0);
}

inline void Append(Bytes& out, const Bytes& part) {
    out.insert(out.end(), part.begin(), part.end());
}

// The semitone of a note name above C of octave 0: "C-0" is 0, "C#0" 1, "B-1"
// 23. Letters A to G, then '-' or '#', then the octave digit 0 to `topOctave`;
// E# and B# are no tracker notes. Anything else is nullopt.
inline std::optional<int> NoteSemitone(std::string_view name, int topOctave) {
    // Semitones above C of the letters A to G.
    constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
    if (name.size() != 3 || name[0] < 'A' || name[0] > 'G' || (name[1] != '-' && name[1] != '#') ||
        name[2] < '0' || name[2] > '0' + topOctave) {
        return std::nullopt;
    }
    const int letter = kLetterSemitone[name[0] - 'A'];
    const bool sharp = name[1] == '#';
    if (sharp && (letter == 4 || letter == 11)) {
        return std::nullopt;
    }
    return (name[2] - '0') * 12 + letter + (sharp ? 1 : 0);
}

[[noreturn]] inline void NotANote(std::string_view name) {
    throw std::invalid_argument("not a note: \"" + std::string(name) + "\"");
}

// The index of the cell at `row` and `channel` in a pattern of `rows` rows of
// `channels` cells, held row by row in `cellCount` cells; out_of_range when the
// cell is outside the pattern or its cells.
inline std::size_t CellIndex(std::size_t rows, std::size_t channels, std::size_t cellCount,
                             std::size_t row, std::size_t channel) {
    const std::size_t index = row * channels + channel;
    if (row >= rows || channel >= channels || index >= cellCount) {
        throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(channel) +
                                ") is outside the pattern");
    }
    return index;
}

} // namespace kovax::xmbuild::detail
