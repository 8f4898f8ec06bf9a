// Building the codes of the encoder: length-limited Huffman code lengths from
// symbol frequencies, and the canonical codes of those lengths (the order the
// unpacker assumes: by length, then by symbol).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

// The most symbols a code of the encoder has: the C code of -lh5-.
inline constexpr std::size_t kMaxCodeSymbols = 510;

// Code lengths of at most `maxLength` bits for `frequencies` (at most
// kMaxCodeSymbols of them); unused symbols get 0. With two or more used
// symbols the code is complete (the lengths fill the code space exactly); a
// single used symbol gets length 1, and callers send that case in the
// table's one-symbol form instead.
std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint32_t> frequencies,
                                           int maxLength);

// The same into `lengths`, which has one entry per frequency, without
// allocating: the block splitter asks for thousands of codes per chunk.
void BuildCodeLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                      std::span<std::uint8_t> lengths);

// The canonical code of each symbol, right-aligned in its length.
std::vector<std::uint16_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

} // namespace kovax::lzh
