// The matches of one stretch of input, position by position, for the passes
// of the parser. A long match is taken as it is: the positions it covers are
// entered into the chains but not searched, and the parser jumps over them.
// Which positions those are depends on the data alone, so one table serves
// every pass.
#pragma once

#include "lzh/match_finder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

// The most matches one table holds: 1 MB of them. Real songs need half as
// many for a whole chunk; an input made to have more ends its table early, so
// that no input makes the writer hold more.
inline constexpr std::size_t kMaxTableMatches = std::size_t{1} << 18;

// When a match is taken as it is. Searching every position of a long match
// and weighing its lengths costs more than all the rest of the writer, for a
// few bytes per song.
struct TakeRule {
    std::size_t always = 128;           // a match this long is taken at once
    std::size_t unlessNextReaches = 64; // this long, unless the next position's match ends later
};

// Set in MatchTable::longest where the match is taken as it is: a length
// takes 9 bits, and one array less is 128 KB less for a chunk.
inline constexpr std::uint16_t kTakenFlag = 0x8000;

// The longest match of a table entry, without the flag.
inline std::size_t LongestLength(std::uint16_t entry) {
    return entry & (kTakenFlag - 1u);
}

struct MatchTable {
    std::size_t start = 0;              // buffer position of the first entry
    std::size_t end = 0;                // one past the last entry: where the next stretch begins
    std::vector<std::uint8_t> counts;   // by position - start: how many matches it has
    std::vector<std::uint16_t> longest; // by position - start: its longest match, 0 for none,
                                        // with kTakenFlag where it is taken
    std::vector<Match> matches;         // all matches, position by position; more may be
                                        // allocated than the counts use
};

// Searches the positions of `data` from `start` to `stop` with `finder`, which
// holds every position before `start`; matches may reach to the end of `data`.
// A taken match may carry the table past `stop`, kMaxTableMatches may end it
// before. Every position before the table's end is entered into `finder`
// afterwards.
void CollectMatches(MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t start,
                    std::size_t stop, const TakeRule& rule, MatchTable& table);

} // namespace kovax::lzh
