// Reading back the fields of a built module in the builders' tests.
#pragma once

#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovax::xmbuild::test {

using Bytes = std::vector<std::uint8_t>;

// The span is built from a raw pointer, so nothing checks the range: the caller must keep at + 2
// within b.size(). The readers below need the same for their own widths.
inline std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return platform::Le16(std::span<const std::uint8_t, 2>(b.data() + at, 2));
}

inline std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return platform::Le32(std::span<const std::uint8_t, 4>(b.data() + at, 4));
}

inline std::uint16_t Be16(const Bytes& b, std::size_t at) {
    return platform::Be16(std::span<const std::uint8_t, 2>(b.data() + at, 2));
}

inline Bytes Slice(const Bytes& b, std::size_t at, std::size_t count) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

inline std::string Text(const Bytes& b, std::size_t at, std::size_t count) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// `text` followed by zero bytes up to `width`.
inline std::string Padded(const std::string& text, std::size_t width) {
    // `text` must not be longer than `width`, because the unsigned subtraction would wrap to a
    // huge count and std::string would throw. Padded("IT song", 26) appends 26 - 7 = 19 zero
    // bytes.
    return text + std::string(width - text.size(), '\0');
}

} // namespace kovax::xmbuild::test
