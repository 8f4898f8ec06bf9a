// One block of the -lh5- stream: its symbols, the three code tables that the
// symbols' frequencies call for, its exact size, and its bits.
#pragma once

#include "lzh/bit_writer.h"
#include "lzh/lh_format.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

// A literal (code < 256) or a match (code 256 + length - 3 with its position).
struct LzSymbol {
    std::uint16_t code = 0;     // C code, 0..509
    std::uint16_t position = 0; // for a match: distance - 1, at most 8,190
};

inline constexpr int kLh5PositionCodes = lh::kLh5.positionCodes; // NP of -lh5-: 14

// How often each C code and each position class occurs in a block.
struct BlockHistogram {
    std::array<std::uint32_t, lh::kNC> chars{};               // by C code
    std::array<std::uint32_t, kLh5PositionCodes> positions{}; // by position class

    void Add(const LzSymbol& symbol) {
        ++chars[symbol.code];
        if (symbol.code >= lh::kLiteralCodes) {
            ++positions[static_cast<std::size_t>(lh::PositionClass(symbol.position))];
        }
    }

    void Remove(const LzSymbol& symbol) {
        --chars[symbol.code];
        if (symbol.code >= lh::kLiteralCodes) {
            --positions[static_cast<std::size_t>(lh::PositionClass(symbol.position))];
        }
    }
};

// The codes chosen for a block and the size they give it.
struct BlockPlan {
    std::vector<std::uint8_t> charLengths;     // C code lengths; all 0 in the one-symbol form
    int singleChar = -1;                       // the only C code used, or -1
    std::vector<std::uint8_t> positionLengths; // P code lengths; all 0 in the one-symbol form
    int singlePosition = -1;                   // the only position class used (0 if none), or -1
    std::vector<std::uint8_t> tableLengths;    // T code lengths; all 0 in the one-symbol form
    int singleTable = -1;                      // the only T code used, or -1
    std::uint64_t bits = 0;                    // size of the whole block in bits
};

// How the C lengths of a plan are chosen.
enum class Lengths {
    Huffman,    // the fewest bits for the symbols: quick, for prices and trial blocks
    TableAware, // fewer bits for symbols and table together, for a block to be written
};

BlockPlan PlanBlock(const BlockHistogram& histogram, Lengths lengths = Lengths::Huffman);

// PlanBlock(histogram).bits (Huffman lengths), without keeping the codes.
std::uint64_t BlockBits(const BlockHistogram& histogram);

// Writes `symbols` as one block (1 to 65,535 symbols) coded as `plan` says;
// the plan must come from the symbols' own histogram.
void WriteBlock(BitWriter& out, std::span<const LzSymbol> symbols, const BlockPlan& plan);

} // namespace kovax::lzh
