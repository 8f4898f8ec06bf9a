// Choosing the literals and matches of the -lh5- stream: a shortest-path
// parse over the bits that each choice costs under the codes of its block.
#pragma once

#include "lzh/lh5_block.h"
#include "lzh/match_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

// What each symbol costs in bits under some set of codes.
struct SymbolCosts {
    std::array<std::uint32_t, lh::kNC> chars{};               // by C code
    std::array<std::uint32_t, kLh5PositionCodes> positions{}; // by class, extra bits included
};

// A rough model for the first parse, before any codes are known.
SymbolCosts InitialCosts();

// The costs under the codes of `plan`; symbols the plan leaves out are priced
// a little above its longest code, since using them changes the tables.
SymbolCosts CostsFromPlan(const BlockPlan& plan);

// The input bytes before `end` (and after the previous region) are priced with `costs`.
struct CostRegion {
    std::size_t end = 0;                // end of the region in the buffer, exclusive
    const SymbolCosts* costs = nullptr; // the prices in it
};

// What a parse weighs at each position besides the literal.
enum class Weighing {
    // Each match at its full length: enough to tell where the blocks end and
    // what their codes are like, for a good part less work.
    Rough,
    // Also every length up to kShortLengths, and the stops (see lzh/stop_list.h).
    Full,
};

// Appends to `symbols` the cheapest way through the bytes of `data` that
// `table` covers, under the prices of `regions` (which must cover them).
void ParseOptimal(std::span<const std::uint8_t> data, const MatchTable& table,
                  std::span<const CostRegion> regions, Weighing weighing,
                  std::vector<LzSymbol>& symbols);

// The number of input bytes a symbol stands for.
inline std::size_t SymbolLength(const LzSymbol& symbol) {
    return symbol.code < lh::kLiteralCodes
               ? 1
               : static_cast<std::size_t>(symbol.code - lh::kLiteralCodes + lh::kMinMatch);
}

} // namespace kovax::lzh
