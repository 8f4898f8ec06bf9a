#include "lzh/lzh.h"

#include <array>

namespace kovax::lzh {

namespace {

constexpr std::uint16_t kCrcPolynomial = 0xA001; // 8005h with its bits reversed

// The CRC of each byte value, so that a byte costs one lookup instead of eight shifts.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomial)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

} // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>(kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

} // namespace kovax::lzh
