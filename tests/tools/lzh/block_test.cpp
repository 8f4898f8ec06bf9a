// One block of the -lh5- stream: the size a plan states is the size written,
// and C lengths chosen with the table in mind are a complete code that costs
// no more than Huffman's.
#include "lzh/lh5_block.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

// Blocks of literals whose counts fall off at different rates, and a few
// matches of several lengths and classes among them.
std::vector<LzSymbol> Block(int alphabet, double falloff, int matches, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::geometric_distribution<int> literal(falloff);
    std::uniform_int_distribution<int> length(lh::kMinMatch, 40);
    std::uniform_int_distribution<int> position(0, 8190);
    std::vector<LzSymbol> symbols;
    for (int i = 0; i < 3000; ++i) {
        symbols.push_back({static_cast<std::uint16_t>(literal(generator) % alphabet), 0});
    }
    for (int i = 0; i < matches; ++i) {
        symbols.push_back(
            {static_cast<std::uint16_t>(lh::kLiteralCodes + length(generator) - lh::kMinMatch),
             static_cast<std::uint16_t>(position(generator))});
    }
    std::shuffle(symbols.begin(), symbols.end(), generator);
    return symbols;
}

BlockHistogram HistogramOf(const std::vector<LzSymbol>& symbols) {
    BlockHistogram histogram;
    for (const LzSymbol& symbol : symbols) {
        histogram.Add(symbol);
    }
    return histogram;
}

// The bits WriteBlock writes: a 1 bit after the block marks its end.
std::uint64_t WrittenBits(const std::vector<LzSymbol>& symbols, const BlockPlan& plan) {
    BitWriter out;
    WriteBlock(out, symbols, plan);
    out.Put(1, 1);
    const std::vector<std::uint8_t> bytes = out.Finish();
    std::uint64_t bits = bytes.size() * 8;
    for (std::uint8_t last = bytes.back(); (last & 1) == 0; last >>= 1) {
        --bits;
    }
    return bits - 1;
}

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

TEST(BlockPlan, StatesTheSizeWrittenAndTableAwareLengthsCostNoMore) {
    std::uint64_t huffmanTotal = 0;
    std::uint64_t tableAwareTotal = 0;
    for (const std::vector<LzSymbol>& symbols :
         {Block(256, 0.02, 0, 1), Block(256, 0.2, 300, 2), Block(40, 0.1, 800, 3),
          Block(200, 0.05, 1500, 4), Block(1, 0.5, 0, 5)}) {
        const BlockHistogram histogram = HistogramOf(symbols);
        const BlockPlan huffman = PlanBlock(histogram, Lengths::Huffman);
        const BlockPlan tableAware = PlanBlock(histogram, Lengths::TableAware);
        EXPECT_EQ(WrittenBits(symbols, huffman), huffman.bits);
        EXPECT_EQ(WrittenBits(symbols, tableAware), tableAware.bits);
        EXPECT_LE(tableAware.bits, huffman.bits);
        EXPECT_EQ(BlockBits(histogram), huffman.bits);
        if (tableAware.singleChar < 0) {
            EXPECT_EQ(CodeSpace(tableAware.charLengths), std::uint64_t{1} << 16);
            for (std::size_t c = 0; c < tableAware.charLengths.size(); ++c) {
                EXPECT_EQ(tableAware.charLengths[c] != 0, histogram.chars[c] != 0) << c;
                EXPECT_LE(tableAware.charLengths[c], 16) << c;
            }
        }
        huffmanTotal += huffman.bits;
        tableAwareTotal += tableAware.bits;
    }
    // Where the counts spread the Huffman lengths over many values, lengths
    // that the T code sends more cheaply pay for what the symbols lose.
    EXPECT_LT(tableAwareTotal, huffmanTotal);
}

} // namespace
} // namespace kovax::lzh
