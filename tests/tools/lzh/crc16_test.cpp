#include "lzh/lzh.h"
#include "tools/lzh/lha_fixtures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Crc16, MatchesTheCheckValuesOfLha) {
    // "123456789" gives BB3Dh, the published check value of this CRC; the
    // others are a single byte and a start value of 0 on no bytes.
    struct Case {
        std::string input;
        std::uint16_t crc;
    } cases[] = {{"123456789", 0xBB3D}, {"A", 0x30C0}, {"", 0x0000}};
    for (const Case& c : cases) {
        EXPECT_EQ(Crc16(Text(c.input)), c.crc) << '"' << c.input << '"';
    }
}

TEST(Crc16, ContinuesAcrossPiecesAndAgreesWithBitwiseReference) {
    const std::vector<std::uint8_t> data = test::RandomBytes(5000, 7);
    const std::span<const std::uint8_t> all(data);
    const std::uint16_t whole = Crc16(all);
    EXPECT_EQ(Crc16(all.subspan(1234), Crc16(all.first(1234))), whole);
    EXPECT_EQ(whole, test::ReferenceCrc16(data));
}

} // namespace
} // namespace kovax::lzh
