// The -lh5- writer: parse, choose blocks, price the parse again under the
// codes of those blocks, choose blocks again, and write them.
#include "lzh/bit_writer.h"
#include "lzh/block_split.h"
#include "lzh/lh5_block.h"
#include "lzh/lz_parse.h"
#include "lzh/lzh.h"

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
    std::size_t byteEnd = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        for (; symbol < ends[b]; ++symbol) {
            byteEnd += SymbolLength(symbols[symbol]);
        }
        costs.push_back(CostsFromPlan(plans[b]));
        regions.push_back({byteEnd, &costs.back()});
    }
    return ParseOptimal(data, table, effort.niceLength, regions);
}

} // namespace

std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return {};
    }
    const MatchEffort effort;
    const MatchTable table = FindMatches(data, effort);
    const SymbolCosts initial = InitialCosts();
    const CostRegion everything[] = {{data.size(), &initial}};
    std::vector<LzSymbol> symbols = ParseOptimal(data, table, effort.niceLength, everything);
    std::vector<std::size_t> ends = SplitBlocks(symbols);
    symbols = Reparse(data, symbols, ends, table, effort);
    ends = SplitBlocks(symbols);

    const std::vector<BlockPlan> plans = PlanBlocks(symbols, ends);
    BitWriter out;
    std::size_t begin = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        WriteBlock(out, std::span<const LzSymbol>(symbols).subspan(begin, ends[b] - begin),
                   plans[b]);
        begin = ends[b];
    }
    return out.Finish();
}

} // namespace kovax::lzh
