#include "tools/lzh/lha_fixtures.h"
#include "lzh/lz_parse.h"
#include "lzh/lzh.h"
#include "lzh/match_finder.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;

Bytes Run(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

Bytes Alternating(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = i % 2 == 0 ? 'A' : 'B';
    }
    return bytes;
}

// Words from a small vocabulary: matches of every length and distance.
Bytes TextLike(std::size_t count) {
    const char* words[] = {"the ",   "register ", "tracker ", "envelope ", "noise ", "tone ",
                           "frame ", "pattern ",  "volume ",  "period ",   "\n",     "chip "};
    std::mt19937 generator(11);
    Bytes bytes;
    while (bytes.size() < count) {
        const std::string word = words[generator() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(count);
    return bytes;
}

Bytes EveryByteValue() {
    Bytes bytes;
    for (int round = 0; round < 40; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.push_back(static_cast<std::uint8_t>(value * (round + 1)));
        }
    }
    return bytes;
}

// Random bytes in which 256 bytes at `from` appear again `distance` bytes later.
Bytes FarRepeat(std::size_t distance) {
    Bytes bytes = test::RandomBytes(distance + 4000, 3);
    const std::size_t from = 1000;
    std::copy(bytes.begin() + from, bytes.begin() + from + 256, bytes.begin() + from + distance);
    return bytes;
}

struct RoundTrip {
    const char* name;
    Bytes data;
    double maxRatio; // packed / original that a working encoder stays below
};

std::vector<RoundTrip> RoundTrips() {
    return {
        {"empty", {}, 1.0},
        {"one byte", {0x42}, 20.0},
        {"run of 100000", Run(100000, 'A'), 0.01},
        {"alternating", Alternating(70001), 0.01},
        {"random 100 KB", test::RandomBytes(100000, 1), 1.01},
        {"text 200 KB", TextLike(200000), 0.35},
        {"register-like", test::RegisterLikeData(5000, 5), 0.15},
        {"every byte value", EveryByteValue(), 0.9},
        {"repeat 8192 back", FarRepeat(8192), 1.01},
    };
}

TEST(Lh5Codec, RoundTripsAndCompresses) {
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(c.name);
        const Bytes packed = EncodeLh5(c.data);
        EXPECT_EQ(Decode(Method::Lh5, packed, static_cast<std::uint32_t>(c.data.size())), c.data);
        if (!c.data.empty()) {
            EXPECT_LT(static_cast<double>(packed.size()),
                      c.maxRatio * static_cast<double>(c.data.size()));
        }
    }
}

TEST(Lh5Codec, PackingTwiceGivesTheSameBytes) {
    for (const RoundTrip& c : RoundTrips()) {
        EXPECT_EQ(EncodeLh5(c.data), EncodeLh5(c.data)) << c.name;
    }
}

TEST(Lh5Codec, EmptyInputIsAnEmptyStream) {
    EXPECT_TRUE(EncodeLh5(Bytes{}).empty());
}

TEST(Lh5Codec, InputsBeyondOneMatchTableGoInChunksThatReachBack) {
    // 9.6 MB of register data: past the 8 MB chunk, with repeats across the cut.
    const Bytes data = test::RegisterLikeData(600000, 6);
    ASSERT_GT(data.size(), kMaxChunk);
    const Bytes packed = EncodeLh5(data);
    EXPECT_EQ(Decode(Method::Lh5, packed, static_cast<std::uint32_t>(data.size())), data);
    EXPECT_LT(packed.size(), data.size() / 50);
}

// The reference YM player unpacks with an 8 KB ring buffer: a match 8,192
// bytes back would read a byte it has already overwritten.
TEST(MatchFinder, ReachesAtMost8191BytesBack) {
    for (std::size_t distance : {8191u, 8192u}) {
        const Bytes data = FarRepeat(distance);
        const MatchTable table = FindMatches(data, 0, MatchEffort{});
        for (const Match& match : table.matches) {
            ASSERT_LE(match.distance, 8191) << "repeat " << distance << " back";
        }
        const std::span<const Match> at = table.At(1000 + distance);
        const bool found = !at.empty() && at.back().distance == 8191 && at.back().length == 256;
        EXPECT_EQ(found, distance == 8191) << "repeat " << distance << " back";
    }
}

TEST(Lh5Parse, StoresPositionValuesOfAtMost8190) {
    // A period of 8,192 bytes: every byte repeats exactly one window back.
    Bytes data = test::RandomBytes(8192, 9);
    const Bytes copy = data;
    for (int k = 0; k < 3; ++k) {
        data.insert(data.end(), copy.begin(), copy.end());
    }
    const MatchEffort effort;
    const MatchTable table = FindMatches(data, 0, effort);
    const SymbolCosts costs = InitialCosts();
    const CostRegion all[] = {{data.size(), &costs}};
    for (const LzSymbol& symbol : ParseOptimal(data, table, effort.niceLength, all)) {
        if (symbol.code >= 256) {
            ASSERT_LE(symbol.position, 8190);
        }
    }
}

} // namespace
} // namespace kovax::lzh
