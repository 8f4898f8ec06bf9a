// What a block of symbols costs, estimated from its counts: the entropy of its
// symbols, what Huffman codes add to it, and the code tables as a sum of what
// each used symbol and each run of unused ones in the C table costs. The
// weights are fitted to the exact sizes of blocks of YM register dumps; the
// estimate is close enough to tell where a block should end, at a small part
// of the price of building the codes, and it is kept up to date one symbol at
// a time.
#pragma once

#include "lzh/lh5_block.h"

#include <array>
#include <cstdint>

namespace kovax::lzh {

// Estimates are in units of 2^-16 bits.
inline constexpr int kEstimateFractionBits = 16;

// n log2 n in units of 2^-16 bits (0 for 0): what n equal symbols cost less
// than their share of a code's entropy.
std::uint64_t NLog2(std::uint64_t n);

class BlockEstimate {
public:
    // The counts of `after` less those of `before` (prefix histograms).
    void Assign(const BlockHistogram& before, const BlockHistogram& after);

    void Add(const LzSymbol& symbol) { Change(symbol, +1); }
    void Remove(const LzSymbol& symbol) { Change(symbol, -1); }

    // The estimated size of the block.
    std::uint64_t Bits() const;

    // The estimated size of a block of `count` times `symbol`.
    static std::uint64_t RunBits(const LzSymbol& symbol, std::size_t count);

private:
    // One alphabet: its counts and the sums the entropy is made of.
    template <std::size_t N>
    struct Alphabet {
        std::array<std::uint32_t, N> counts{}; // by symbol
        std::uint64_t total = 0;               // symbols in the block
        std::uint64_t sumNLog = 0;             // sum of n log2 n over the counts, in 2^-16 bits
        std::uint64_t used = 0;                // symbols that occur

        // Returns whether the symbol went from unused to used or back.
        bool Step(std::size_t symbol, int by);
        // The counts of `after` less those of `before`.
        void Assign(const std::array<std::uint32_t, N>& before,
                    const std::array<std::uint32_t, N>& after);
        std::uint64_t Entropy() const; // in 2^-16 bits
    };

    // Which C codes are used, and what the runs of unused ones between them
    // cost in the C table (the zeros after the last used code are not sent).
    struct UsedCodes {
        static constexpr std::size_t kWords = (lh::kNC + 63) / 64;
        std::array<std::uint64_t, kWords> bits{}; // bit c set: code c is used
        std::uint64_t runsCost = 0;               // in 2^-16 bits

        void Set(std::size_t code);   // code was unused
        void Clear(std::size_t code); // code was used
        // The nearest used code below `code`, or -1; above it, or -1.
        int Below(std::size_t code) const;
        int Above(std::size_t code) const;
    };

    void Change(const LzSymbol& symbol, int by);

    Alphabet<lh::kNC> chars_;               // literals and lengths
    Alphabet<kLh5PositionCodes> positions_; // position classes
    UsedCodes usedChars_;                   // the runs of the C table
    std::uint64_t extraBits_ = 0;           // position bits below each class's top bit
};

} // namespace kovax::lzh
