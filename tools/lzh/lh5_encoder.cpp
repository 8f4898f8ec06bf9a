// The -lh5- writer: parse, choose blocks, price the parse again under the
// codes of those blocks, choose blocks again, and write them. Inputs beyond
// one match table's reach go in chunks whose matches reach back into the
// chunk before; the unpacker sees one continuous stream of blocks.
#include "lzh/bit_writer.h"
#include "lzh/block_split.h"
#include "lzh/lh5_block.h"
#include "lzh/lz_parse.h"
#include "lzh/lzh.h"

#include <algorithm>

namespace kovax::lzh {

namespace {

// The plan of each block of `symbols` ending at `ends`.
std::vector<BlockPlan> PlanBlocks(std::span<const LzSymbol> symbols,
                                  const std::vector<std::size_t>& ends) {
    std::vector<BlockPlan> plans;
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        BlockHistogram histogram;
        for (std::size_t i = begin; i < end; ++i) {
            histogram.Add(symbols[i]);
        }
        plans.push_back(PlanBlock(histogram));
        begin = end;
    }
    return plans;
}

// Parses `data` again, each block's input priced with the codes that block got.
std::vector<LzSymbol> Reparse(std::span<const std::uint8_t> data, std::span<const LzSymbol> symbols,
                              const std::vector<std::size_t>& ends, const MatchTable& table,
                              const MatchEffort& effort) {
    const std::vector<BlockPlan> plans = PlanBlocks(symbols, ends);
    std::vector<SymbolCosts> costs;
    costs.reserve(plans.size());
    std::vector<CostRegion> regions;
    std::size_t symbol = 0;
    std::size_t byteEnd = table.start;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        for (; symbol < ends[b]; ++symbol) {
            byteEnd += SymbolLength(symbols[symbol]);
        }
        costs.push_back(CostsFromPlan(plans[b]));
        regions.push_back({byteEnd, &costs.back()});
    }
    return ParseOptimal(data, table, effort.niceLength, regions);
}

// Parses `window` from `start` on (the bytes before it are history that
// matches may reach into) and writes it as blocks of `out`.
void EncodeChunk(std::span<const std::uint8_t> window, std::size_t start, BitWriter& out) {
    const MatchEffort effort;
    const MatchTable table = FindMatches(window, start, effort);
    const SymbolCosts initial = InitialCosts();
    const CostRegion everything[] = {{window.size(), &initial}};
    std::vector<LzSymbol> symbols = ParseOptimal(window, table, effort.niceLength, everything);
    std::vector<std::size_t> ends = SplitBlocks(symbols);
    symbols = Reparse(window, symbols, ends, table, effort);
    ends = SplitBlocks(symbols);

    const std::vector<BlockPlan> plans = PlanBlocks(symbols, ends);
    std::size_t begin = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        WriteBlock(out, std::span<const LzSymbol>(symbols).subspan(begin, ends[b] - begin),
                   plans[b]);
        begin = ends[b];
    }
}

} // namespace

std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data) {
    BitWriter out;
    constexpr std::size_t kHistory = lh::kMaxEncodeDistance; // bytes a chunk may reach back
    for (std::size_t begin = 0; begin < data.size(); begin += kMaxChunk) {
        const std::size_t from = begin > kHistory ? begin - kHistory : 0;
        const std::size_t end = std::min(data.size(), begin + kMaxChunk);
        EncodeChunk(data.subspan(from, end - from), begin - from, out);
    }
    return out.Finish();
}

} // namespace kovax::lzh
