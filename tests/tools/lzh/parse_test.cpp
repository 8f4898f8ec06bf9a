// The parts of the -lh5- writer between the match finder and the bits: the
// match table, the stops the full parse weighs, and the block ends.
#include "lzh/block_split.h"
#include "lzh/lh5_block.h"
#include "lzh/match_table.h"
#include "lzh/stop_list.h"
#include "tools/lzh/lha_fixtures.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;

// A table of `size` positions from 0 whose longest matches are `longest`
// (every other one none).
MatchTable TableOf(std::size_t size, std::initializer_list<std::pair<std::size_t, int>> longest) {
    MatchTable table;
    table.start = 0;
    table.end = size;
    table.counts.assign(size, 0);
    table.longest.assign(size, 0);
    for (const auto& [pos, length] : longest) {
        table.longest[pos] = static_cast<std::uint16_t>(length);
    }
    return table;
}

std::vector<int> Lengths(std::span<const std::uint8_t> stops) {
    return {stops.begin(), stops.end()};
}

TEST(StopList, StopsAreWhereAMatchReachesFurther) {
    // Position 0 reaches 40. From 9 on (after the short lengths) a match that
    // ends beyond 40 makes a stop: 9 (to 41) and 30 (to 50) do, 20 (to 40,
    // not further) and 8 (a short length) do not.
    const MatchTable table = TableOf(64, {{0, 40}, {8, 33}, {9, 32}, {20, 20}, {30, 20}});
    StopList stops(table);
    EXPECT_EQ(Lengths(stops.At(0)), (std::vector<int>{9, 30}));
}

TEST(StopList, CarriesTheStopsAlongARepeat) {
    // Positions 0 to 3 all reach 40; the stop at 12 drops out once it is a
    // short length away, the one at 30 stays.
    const MatchTable table =
        TableOf(64, {{0, 40}, {1, 39}, {2, 38}, {3, 37}, {4, 36}, {12, 30}, {30, 20}});
    StopList stops(table);
    EXPECT_EQ(Lengths(stops.At(0)), (std::vector<int>{12, 30}));
    EXPECT_EQ(Lengths(stops.At(1)), (std::vector<int>{11, 29}));
    EXPECT_EQ(Lengths(stops.At(3)), (std::vector<int>{9, 27}));
    EXPECT_EQ(Lengths(stops.At(4)), (std::vector<int>{26}));
}

TEST(StopList, AShortLongestMatchHasNoStops) {
    // A longest match of 9 leaves no length between the short ones and itself.
    const MatchTable table = TableOf(32, {{0, 9}, {1, 10}, {5, 20}});
    StopList stops(table);
    EXPECT_TRUE(stops.At(0).empty());
    EXPECT_TRUE(stops.At(1).empty()); // lengths 9 and 10: 10 is the match itself
    EXPECT_TRUE(stops.At(2).empty()); // no match at all
}

// Words from a small vocabulary: several matches at nearly every position.
Bytes Words(std::size_t count) {
    return test::WordsFrom({"the ", "tone ", "noise ", "period ", "volume ", "envelope ", "\n"},
                           count, 3);
}

TEST(MatchTable, EndsBeforeItHoldsMoreThanItsLimit) {
    const Bytes data = Words(1 << 20);
    MatchFinder finder;
    MatchTable table;
    CollectMatches(finder, data, 0, data.size(), TakeRule{}, table);
    ASSERT_LT(table.end, data.size()) << "the words gave too few matches to reach the limit";
    std::size_t matches = 0;
    for (std::size_t at = 0; at < table.end; ++at) {
        matches += table.counts[at];
    }
    EXPECT_LE(matches, kMaxTableMatches);
    EXPECT_GT(matches + 2 * kMaxMatchesPerPosition, kMaxTableMatches);
    // The next table goes on where this one ended.
    MatchTable next;
    CollectMatches(finder, data, table.end, data.size(), TakeRule{}, next);
    EXPECT_EQ(next.start, table.end);
    EXPECT_GT(next.end, table.end);
}

// Every match of `table` is one: its bytes are those `distance` back.
void ExpectRealMatches(const Bytes& data, const MatchTable& table) {
    std::size_t index = 0;
    for (std::size_t pos = table.start; pos < table.end; ++pos) {
        for (std::size_t k = 0; k < table.counts[pos - table.start]; ++k, ++index) {
            const Match match = table.matches[index];
            ASSERT_GE(match.distance, 1u) << "at " << pos;
            ASSERT_LE(match.distance, pos) << "at " << pos;
            ASSERT_LE(pos + match.length, data.size()) << "at " << pos;
            ASSERT_TRUE(
                std::equal(data.begin() + static_cast<std::ptrdiff_t>(pos),
                           data.begin() + static_cast<std::ptrdiff_t>(pos + match.length),
                           data.begin() + static_cast<std::ptrdiff_t>(pos - match.distance)))
                << "at " << pos << ": " << match.length << " bytes from " << match.distance
                << " back";
        }
    }
}

TEST(MatchTable, AFullTableKeepsThePositionAfterItsEndOutOfTheFinder) {
    // Random bytes of two values: a dozen matches at each position, and the
    // one after a position often has a longer one, so that a rule searching
    // the position after every match fills the table while the next position
    // has been searched, and so entered into the finder. That position is the
    // next table's first; entered twice, it once found itself at distance 0.
    std::mt19937 generator(7);
    Bytes data(1 << 20);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>('a' + generator() % 2);
    }
    const TakeRule searchEveryNext{lh::kMaxMatch, lh::kMinMatch};
    MatchFinder finder;
    MatchTable table;
    CollectMatches(finder, data, 0, data.size(), searchEveryNext, table);
    ASSERT_LT(table.end, data.size()) << "too few matches to reach the limit";
    ExpectRealMatches(data, table);
    MatchTable next;
    CollectMatches(finder, data, table.end, data.size(), searchEveryNext, next);
    ASSERT_GT(next.end, next.start);
    ExpectRealMatches(data, next);
}

// Symbols drawn from `alphabet` literals starting at `first`.
std::vector<LzSymbol> Literals(std::size_t count, int first, int alphabet, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<LzSymbol> symbols(count);
    for (LzSymbol& symbol : symbols) {
        symbol.code = static_cast<std::uint16_t>(first + static_cast<int>(generator() % alphabet));
    }
    return symbols;
}

TEST(SplitBlocks, EndsABlockWhereTheStatisticsChange) {
    // 3,000 symbols of one alphabet, then 5,000 of another: the block end lies
    // at the change, to the symbol.
    std::vector<LzSymbol> symbols = Literals(3000, 'a', 16, 1);
    const std::vector<LzSymbol> other = Literals(5000, 'A', 8, 2);
    symbols.insert(symbols.end(), other.begin(), other.end());
    EXPECT_EQ(SplitBlocks(symbols), (std::vector<std::size_t>{3000, 8000}));
}

// `count` times one match: 256 bytes from 4,096 back (position class 13).
std::vector<LzSymbol> LongMatches(std::size_t count) {
    return std::vector<LzSymbol>(count, LzSymbol{lh::kNC - 1, 4095});
}

TEST(SplitBlocks, GivesARunOfOneMatchABlockOfItsOwn) {
    // In the one-symbol forms of the tables 200 equal matches cost only their
    // 12 position bits each; among the literals their codes would cost more
    // than the tables of the two blocks that a block of their own makes.
    std::vector<LzSymbol> symbols = Literals(2000, 'a', 64, 8);
    const std::vector<LzSymbol> run = LongMatches(200);
    const std::vector<LzSymbol> after = Literals(2000, 'a', 64, 9);
    symbols.insert(symbols.end(), run.begin(), run.end());
    EXPECT_EQ(SplitBlocks(symbols), (std::vector<std::size_t>{2000, 2200}));
    symbols.insert(symbols.end(), after.begin(), after.end());
    EXPECT_EQ(SplitBlocks(symbols), (std::vector<std::size_t>{2000, 2200, 4200}));
}

TEST(SplitBlocks, LeavesAShortRunAmongItsNeighbours) {
    // 10 of the same matches save less than the tables of two more blocks
    // (20 would just pay for them).
    std::vector<LzSymbol> symbols = Literals(2000, 'a', 64, 8);
    const std::vector<LzSymbol> run = LongMatches(10);
    const std::vector<LzSymbol> after = Literals(2000, 'a', 64, 9);
    symbols.insert(symbols.end(), run.begin(), run.end());
    symbols.insert(symbols.end(), after.begin(), after.end());
    EXPECT_EQ(SplitBlocks(symbols), (std::vector<std::size_t>{4010}));
}

// The blocks chosen never cost more under their own codes than one block of
// everything would, whatever the symbols.
TEST(SplitBlocks, NeverCostsMoreThanOneBlock) {
    std::vector<LzSymbol> mixed = Literals(3000, 'a', 16, 6);
    for (int k = 0; k < 40; ++k) {
        const std::vector<LzSymbol> burst = Literals(100, k % 2 == 0 ? 'A' : '0', 4 + k % 5, 7);
        mixed.insert(mixed.end(), burst.begin(), burst.end());
    }
    const auto bits = [](std::span<const LzSymbol> symbols) {
        BlockHistogram histogram;
        for (const LzSymbol& symbol : symbols) {
            histogram.Add(symbol);
        }
        return PlanBlock(histogram).bits;
    };
    for (const std::vector<LzSymbol>& symbols :
         {Literals(20000, 'a', 26, 3), Literals(1, 'a', 1, 4), mixed}) {
        const std::vector<std::size_t> ends = SplitBlocks(symbols);
        std::uint64_t total = 0;
        std::size_t begin = 0;
        for (std::size_t end : ends) {
            total += bits(std::span<const LzSymbol>(symbols).subspan(begin, end - begin));
            begin = end;
        }
        EXPECT_EQ(begin, symbols.size());
        EXPECT_LE(total, bits(symbols)) << ends.size() << " blocks of " << symbols.size();
    }
    EXPECT_TRUE(SplitBlocks({}).empty());
}

TEST(SplitBlocks, NoBlockHoldsMoreThanItsCountField) {
    // One symbol over and over would make one block; the 16-bit count cuts it.
    for (std::size_t count : {kMaxBlockSymbols, kMaxBlockSymbols + 1, 3 * kMaxBlockSymbols + 7}) {
        const std::vector<std::size_t> ends = SplitBlocks(Literals(count, 'a', 1, 5));
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back(), count);
        std::size_t begin = 0;
        for (std::size_t end : ends) {
            EXPECT_GT(end, begin);
            EXPECT_LE(end - begin, kMaxBlockSymbols) << count;
            begin = end;
        }
        EXPECT_EQ(ends.size(), (count + kMaxBlockSymbols - 1) / kMaxBlockSymbols) << count;
    }
}

} // namespace
} // namespace kovax::lzh
