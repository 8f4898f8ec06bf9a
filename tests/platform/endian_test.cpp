/*
 * Checks the 16-bit and 32-bit readers and writers of both byte orders against fixed byte
 * sequences.
 */
#include "platform/endian.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(Endian, ReadsBothOrdersWithoutSignExtension) {
    // Widened as signed values, 0x80, 0xFF and 0xFE would fill the higher bytes of the result with
    // ones.
    const std::array<std::uint8_t, 4> b{0x80, 0xFF, 0x01, 0xFE};
    EXPECT_EQ(Le16(std::span<const std::uint8_t, 2>(b.data(), 2)), 0xFF80u);
    EXPECT_EQ(Be16(std::span<const std::uint8_t, 2>(b.data(), 2)), 0x80FFu);
    EXPECT_EQ(Le32(b), 0xFE01FF80u);
    EXPECT_EQ(Be32(b), 0x80FF01FEu);
}

TEST(Endian, WritesRoundTrip) {
    std::array<std::uint8_t, 4> b{};
    // 2000000 is 0x1E8480, so the top byte is 0x00 and must be written first.
    PutBe32(b, 2000000);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x00, 0x1E, 0x84, 0x80}));
    PutLe32(b, 0xDEADBEEF);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0xEF, 0xBE, 0xAD, 0xDE}));
    std::array<std::uint8_t, 2> h{};
    PutBe16(h, 50);
    EXPECT_EQ(h, (std::array<std::uint8_t, 2>{0x00, 0x32}));
    PutLe16(h, 0x1234);
    EXPECT_EQ(Le16(h), 0x1234);
}

} // namespace
} // namespace kovax::platform
