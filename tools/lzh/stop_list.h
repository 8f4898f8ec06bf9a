// The stops of a position: the match lengths above kShortLengths and below
// its longest match at which a match from the stop reaches further than the
// longest one does. Only there does cutting the longest match short pay off,
// so they are the only middle lengths the full parse weighs.
#pragma once

#include "lzh/match_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kovax::lzh {

// Match lengths up to this are weighed at every position.
inline constexpr std::size_t kShortLengths = 8;

// The stops of a table's positions, asked for in rising order. Where a
// position's longest match ends where the one before it ends, as it does all
// along a repeat, its stops are those of the position before it less the
// first, so the list is carried on rather than searched again.
class StopList {
public:
    explicit StopList(const MatchTable& table) : table_(table) {}

    // The stops of `pos`, rising, as lengths; valid until the next call.
    std::span<const std::uint8_t> At(std::size_t pos);

    // The same as the positions of the stops.
    std::span<const std::uint32_t> Positions(std::size_t pos);

private:
    const MatchTable& table_;                            // the positions' longest matches
    std::array<std::uint32_t, lh::kMaxMatch> current_{}; // stops of the last search, as positions
    std::size_t first_ = 0;                              // the first of them still ahead
    std::size_t count_ = 0;                              // how many there are
    std::size_t reach_ = 0;                              // where that search's longest match ends
    std::array<std::uint8_t, lh::kMaxMatch> lengths_{};  // the answer, as lengths
};

} // namespace kovax::lzh
