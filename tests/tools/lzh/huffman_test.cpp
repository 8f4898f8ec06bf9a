// The code-length limiter is the part of the encoder that only rare inputs
// reach: frequencies that grow like the Fibonacci numbers make a Huffman tree
// deeper than the 16 bits that -lh5- allows.
#include "lzh/huffman_code.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

// The share of the code space the lengths use, in units of 2^-16.
std::uint64_t CodeSpace(const std::vector<std::uint8_t>& lengths) {
    std::uint64_t used = 0;
    for (std::uint8_t length : lengths) {
        if (length != 0) {
            used += std::uint64_t{1} << (16 - length);
        }
    }
    return used;
}

TEST(BuildCodeLengths, LimitsDeepTreesTo16BitsAndKeepsTheCodeComplete) {
    std::vector<std::uint32_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i) {
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    }
    const std::vector<std::uint8_t> lengths = BuildCodeLengths(fibonacci, 16);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 1) << i;
        EXPECT_LE(lengths[i], 16) << i;
    }
    EXPECT_EQ(CodeSpace(lengths), std::uint64_t{1} << 16);
    // The rarest symbol never gets a shorter code than the most frequent one.
    EXPECT_GE(lengths.front(), lengths.back());
}

TEST(BuildCodeLengths, LeavesUnusedSymbolsOutAndGivesOptimalLengths) {
    // 8:4:2:1:1 is the textbook case of lengths 1, 2, 3, 4, 4.
    const std::vector<std::uint32_t> frequencies{8, 0, 4, 2, 1, 1, 0};
    const std::vector<std::uint8_t> expected{1, 0, 2, 3, 4, 4, 0};
    EXPECT_EQ(BuildCodeLengths(frequencies, 16), expected);
}

TEST(CanonicalCodes, AssignsCodesByLengthThenSymbol) {
    const std::vector<std::uint8_t> lengths{2, 1, 3, 0, 3};
    const std::vector<std::uint16_t> expected{0b10, 0b0, 0b110, 0, 0b111};
    EXPECT_EQ(CanonicalCodes(lengths), expected);
}

} // namespace
} // namespace kovax::lzh
