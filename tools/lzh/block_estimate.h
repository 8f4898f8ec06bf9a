// What a block of symbols costs, estimated from its counts as the entropy of
// its symbols plus a rough price for its tables: close enough to its Huffman
// codes to tell where a block should end, at a small part of the price of
// building them, and kept up to date one symbol at a time.
#pragma once

#include "lzh/lh5_block.h"

#include <array>
#include <cstdint>

namespace kovax::lzh {

// Estimates are in units of 2^-16 bits.
inline constexpr int kEstimateFractionBits = 16;

class BlockEstimate {
public:
    // The counts of `after` less those of `before` (prefix histograms).
    void Assign(const BlockHistogram& before, const BlockHistogram& after);

    void Add(const LzSymbol& symbol) { Change(symbol, +1); }
    void Remove(const LzSymbol& symbol) { Change(symbol, -1); }

    // The estimated size of the block.
    std::uint64_t Bits() const;

private:
    // One alphabet: its counts and the sums the entropy is made of.
    template <std::size_t N>
    struct Alphabet {
        std::array<std::uint32_t, N> counts{}; // by symbol
        std::uint64_t total = 0;               // symbols in the block
        std::uint64_t sumNLog = 0;             // sum of n log2 n over the counts, in 2^-16 bits
        std::uint64_t used = 0;                // symbols that occur

        void Step(std::size_t symbol, int by);
        // The counts of `after` less those of `before`.
        void Assign(const std::array<std::uint32_t, N>& before,
                    const std::array<std::uint32_t, N>& after);
        std::uint64_t Entropy() const; // in 2^-16 bits
    };

    void Change(const LzSymbol& symbol, int by);

    Alphabet<lh::kNC> chars_;               // literals and lengths
    Alphabet<kLh5PositionCodes> positions_; // position classes
    std::uint64_t extraBits_ = 0;           // position bits below each class's top bit
};

} // namespace kovax::lzh
