#include "lzh/lh5_encoder.h"
#include "lzh/lz_parse.h"
#include "lzh/lzh.h"
#include "lzh/match_finder.h"
#include "lzh/match_table.h"
#include "tools/lzh/lha_fixtures.h"

#include <algorithm>
#include <array>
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
    return test::WordsFrom({"the ", "register ", "tracker ", "envelope ", "noise ", "tone ",
                            "frame ", "pattern ", "volume ", "period ", "\n", "chip "},
                           count, 11);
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

// "ZZZZZZZR" at the very start; later twenty 'Z' and a 'Q', then twenty 'Z'
// and an 'R'. The longest match there is the 'Z's before the 'Q', and a longer
// one must end in "ZZZZZZZR", which the start holds: a match that would begin
// before the first byte.
Bytes KeyAtTheStart() {
    const std::string text = "ZZZZZZZR" + std::string(100, '.') + std::string(20, 'Z') + "Q" +
                             std::string(20, 'Z') + "R" + std::string(50, '.');
    return {text.begin(), text.end()};
}

// Random bytes of the values 0, 20, 40, ..., 240: the C code leaves exactly 19
// byte values unused between two used ones, a run its length table sends as
// one zero and the longest medium run.
Bytes GapsOfNineteen(std::size_t count) {
    Bytes bytes = test::RandomBytes(count, 19);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(b % 13 * 20);
    }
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
        {"the key of a longer match at the start", KeyAtTheStart(), 1.0},
        {"19 unused byte values between used ones", GapsOfNineteen(20000), 0.6},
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

// Inputs several chunks long: matches reach back across each cut, and the
// last block of a chunk runs on into the next.
TEST(Lh5Codec, LongInputsRoundTripAcrossChunks) {
    const Bytes data = test::RegisterLikeData(600000, 6); // 9.6 MB
    const Bytes packed = EncodeLh5(data);
    EXPECT_EQ(Decode(Method::Lh5, packed, static_cast<std::uint32_t>(data.size())), data);
    EXPECT_LT(packed.size(), data.size() / 50);
}

// The stream is a function of the bytes alone: however they are handed in,
// whole, byte by byte or in pieces that do not line up with anything.
TEST(Lh5Encoder, TheStreamDoesNotDependOnHowTheBytesAreHandedIn) {
    const Bytes data = test::Concat({test::RegisterLikeData(40000, 7), TextLike(150000)});
    const Bytes whole = EncodeLh5(data);
    for (std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{131072 + 257}}) {
        VectorSink out;
        Lh5Encoder encoder(out);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            encoder.Write(
                std::span<const std::uint8_t>(data).subspan(at, std::min(piece, data.size() - at)));
        }
        encoder.Finish();
        EXPECT_EQ(out.Take(), whole) << "pieces of " << piece;
    }
}

// The reference YM player unpacks with an 8 KB ring buffer: a match 8,192
// bytes back would read a byte it has already overwritten.
TEST(MatchFinder, ReachesAtMost8191BytesBack) {
    for (std::size_t distance : {8191u, 8192u}) {
        const Bytes data = FarRepeat(distance);
        MatchFinder finder;
        std::array<Match, kMaxMatchesPerPosition> found;
        const std::size_t repeat = 1000 + distance;
        finder.InsertRange(data.data(), 0, repeat, data.size());
        const std::size_t count = finder.Search(data.data(), repeat, data.size(), found);
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_LE(found[k].distance, 8191) << "repeat " << distance << " back";
        }
        const bool longest =
            count > 0 && found[count - 1].distance == 8191 && found[count - 1].length == 256;
        EXPECT_EQ(longest, distance == 8191) << "repeat " << distance << " back";
    }
}

TEST(MatchFinder, FindsALongRepeatBehindManyShortOnes) {
    // Random bytes in which "WXYZ" stands at 500 and every 100 bytes from 3000
    // to 5900, and again at 6000 followed by a copy of what follows it at 500.
    // The nearest candidates match 4 bytes each; the copy, 5,500 bytes back
    // behind 30 of them, matches 256.
    Bytes data = test::RandomBytes(7000, 5);
    const Bytes key{'W', 'X', 'Y', 'Z'};
    for (std::size_t at = 3000; at < 6000; at += 100) {
        std::copy(key.begin(), key.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::copy(key.begin(), key.end(), data.begin() + 500);
    std::copy(data.begin() + 500, data.begin() + 800, data.begin() + 6000);
    MatchFinder finder;
    finder.InsertRange(data.data(), 0, 6000, data.size());
    std::array<Match, kMaxMatchesPerPosition> found;
    const std::size_t count = finder.Search(data.data(), 6000, data.size(), found);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(found[0].length, 4);
    EXPECT_EQ(found[0].distance, 100);
    EXPECT_EQ(found[1].length, 256);
    EXPECT_EQ(found[1].distance, 5500);
}

// Positions count from the start of the stream in 32 bits; past 2 GB the
// finder brings them down, and finds what it found before.
TEST(MatchFinder, FindsTheSameMatchesWhenTheStreamPassesTwoGigabytes) {
    const Bytes data = test::RegisterLikeData(2000, 1);
    MatchFinder plain;
    MatchFinder far; // as far into a stream as it can be before the counts are brought down
    constexpr std::size_t kStep = 8192;
    for (std::size_t origin = 0; origin + kStep < std::size_t{1} << 31; origin += kStep) {
        far.Rebase(kStep);
    }
    plain.InsertRange(data.data(), 0, 10000, data.size());
    far.InsertRange(data.data(), 0, 10000, data.size());
    // The front of the buffer moves on 16 KB: the next position is 10000 - 16384.
    constexpr std::size_t kDropped = 2 * kStep;
    plain.Rebase(kDropped);
    far.Rebase(kDropped);
    const std::uint8_t* front = data.data() + kDropped;
    const std::size_t end = data.size() - kDropped;
    std::array<Match, kMaxMatchesPerPosition> a;
    std::array<Match, kMaxMatchesPerPosition> b;
    std::size_t found = 0;
    for (std::size_t pos = 0; pos < 8000; ++pos) {
        const std::size_t count = plain.Search(front, pos, end, a);
        ASSERT_EQ(far.Search(front, pos, end, b), count) << pos;
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(a[k].length, b[k].length) << pos;
            ASSERT_EQ(a[k].distance, b[k].distance) << pos;
        }
        found += count;
    }
    EXPECT_GT(found, 0u);
}

TEST(Lh5Parse, StoresPositionValuesOfAtMost8190) {
    // A period of 8,192 bytes: every byte repeats exactly one window back.
    Bytes data = test::RandomBytes(8192, 9);
    const Bytes copy = data;
    for (int k = 0; k < 3; ++k) {
        data.insert(data.end(), copy.begin(), copy.end());
    }
    MatchFinder finder;
    MatchTable table;
    CollectMatches(finder, data, 0, data.size(), TakeRule{}, table);
    const SymbolCosts costs = InitialCosts();
    const CostRegion all[] = {{data.size(), &costs}};
    std::vector<LzSymbol> symbols;
    ParseOptimal(data, table, all, Weighing::Full, symbols);
    std::size_t covered = 0;
    for (const LzSymbol& symbol : symbols) {
        if (symbol.code >= 256) {
            ASSERT_LE(symbol.position, 8190);
        }
        covered += SymbolLength(symbol);
    }
    EXPECT_EQ(covered, data.size());
}

} // namespace
} // namespace kovax::lzh
