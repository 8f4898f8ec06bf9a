#include "lzh/lzh.h"
#include "platform/endian.h"

#include <array>

namespace kovax::lzh {

namespace {

constexpr std::uint16_t kCrcPolynomial = 0xA001; // 8005h with its bits reversed

// Eight bytes are taken at a time ("slicing by eight"): table k gives the CRC
// of a byte followed by k zero bytes, so the eight lookups of a word can be
// combined at once instead of one after the other.
constexpr std::size_t kSlices = 8;

using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomial)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
        tables[0][value] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (unsigned value = 0; value < 256; ++value) {
            const std::uint16_t before = tables[k - 1][value];
            tables[k][value] = static_cast<std::uint16_t>((before >> 8) ^ tables[0][before & 0xFF]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

} // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    const auto& t = kCrcTables;
    while (bytes.size() >= kSlices) {
        const std::uint32_t low = platform::Le32(bytes.first<4>()) ^ crc;
        const std::uint32_t high = platform::Le32(bytes.subspan<4, 4>());
        crc = static_cast<std::uint16_t>(t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^
                                         t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
                                         t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
                                         t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24]);
        bytes = bytes.subspan(kSlices);
    }
    for (std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>(t[0][(crc ^ byte) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

} // namespace kovax::lzh
