// Finds earlier occurrences of the bytes at each position, within the -lh5-
// window of our writer, by hash chains over three-byte prefixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

// A match: `length` bytes equal to those `distance` bytes back.
struct Match {
    std::uint16_t length = 0;   // 3..256
    std::uint16_t distance = 0; // 1..8,191
};

// How hard the match finder looks. Measured on the register dumps of real YM
// files: longer chains keep paying off a little, while weighing matches longer
// than about 48 bytes against others gains next to nothing and costs time.
struct MatchEffort {
    int maxChain = 256;  // candidates examined per position
    int niceLength = 48; // a match this long is taken as it is: the positions
                         // it covers are not searched and the parser takes it
};

// The matches at every position the parser will weigh: lengths rising, each
// with the nearest distance that reaches it. Positions covered by a match of
// at least niceLength get none. Which positions those are depends on the data
// alone, so one table serves every pass of the parser.
struct MatchTable {
    std::size_t start = 0;            // positions before this are history: matches
                                      // may reach into them, they get none themselves
    std::vector<Match> matches;       // all matches, position by position
    std::vector<std::uint32_t> first; // by position: index of its first match; one more
                                      // entry at the end closes the last position

    std::span<const Match> At(std::size_t pos) const {
        return std::span<const Match>(matches).subspan(first[pos], first[pos + 1] - first[pos]);
    }
};

// The table of `data` from `start` on; the bytes before `start` (at most one
// window of them is useful) are history. Indexes are 32-bit: `data` must stay
// below 8 MB and a window (see kMaxChunk).
MatchTable FindMatches(std::span<const std::uint8_t> data, std::size_t start,
                       const MatchEffort& effort);

// The most input that one table covers, history aside. 254 matches per
// position at the very most keep its indexes within 32 bits.
inline constexpr std::size_t kMaxChunk = std::size_t{1} << 23; // bytes

} // namespace kovax::lzh
