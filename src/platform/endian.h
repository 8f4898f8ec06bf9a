// Explicit byte order. Each byte is widened to the result type before it is
// shifted, so no value passes through a signed int on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kovax::platform {

// The byte at index 0 is the low half: 34 12 (hex) gives 0x1234.
inline std::uint16_t Le16(std::span<const std::uint8_t, 2> b) {
    // Shift and OR promote 16-bit operands to int, so the outer cast narrows the result back; it
    // cannot exceed 0xFFFF, so no bit is lost.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(b[0]) |
                                      static_cast<std::uint16_t>(b[1]) << 8);
}

inline std::uint32_t Le32(std::span<const std::uint8_t, 4> b) {
    // Without the widening, a top byte of 0x80 or more shifted by 24 would not fit in a signed
    // int.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

inline std::uint16_t Be16(std::span<const std::uint8_t, 2> b) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(b[0]) << 8 |
                                      static_cast<std::uint16_t>(b[1]));
}

// The bytes 12 34 56 78 (hex) give 0x12345678, where Le32 makes 0x78563412 of them.
inline std::uint32_t Be32(std::span<const std::uint8_t, 4> b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

inline void PutLe16(std::span<std::uint8_t, 2> b, std::uint16_t v) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
}

// Each cast keeps the low eight bits of what the shift brings down: 0x12345678 is stored as 78 56
// 34 12, which Le32 reads back.
inline void PutLe32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
    b[2] = static_cast<std::uint8_t>(v >> 16);
    b[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void PutBe16(std::span<std::uint8_t, 2> b, std::uint16_t v) {
    b[0] = static_cast<std::uint8_t>(v >> 8);
    b[1] = static_cast<std::uint8_t>(v);
}

inline void PutBe32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
    b[0] = static_cast<std::uint8_t>(v >> 24);
    b[1] = static_cast<std::uint8_t>(v >> 16);
    b[2] = static_cast<std::uint8_t>(v >> 8);
    b[3] = static_cast<std::uint8_t>(v);
}

} // namespace kovax::platform
