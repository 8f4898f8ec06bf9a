// Choosing where the blocks of a -lh5- stream end. Each block carries its own
// code tables, so a new block pays off where the statistics change, as they do
// between the register streams of a YM file.
#pragma once

#include "lzh/lh5_block.h"

#include <cstddef>
#include <span>
#include <vector>

namespace kovax::lzh {

inline constexpr std::size_t kMaxBlockSymbols = 65535; // the block's 16-bit symbol count

// The end (exclusive, as a symbol index) of each block, the last one being
// symbols.size(); no block is empty or holds more than 65,535 symbols.
std::vector<std::size_t> SplitBlocks(std::span<const LzSymbol> symbols);

} // namespace kovax::lzh
