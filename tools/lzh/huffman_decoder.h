// A canonical Huffman decoder as the -lh- methods use it: codes are assigned in
// order of length, and within one length in order of symbol. Short codes are
// found with one table lookup, longer ones by walking the lengths.
#pragma once

#include "lzh/bit_reader.h"
#include "lzh/lh_format.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

class HuffmanDecoder {
public:
    // A code of one symbol that takes no bits, as a table with count 0 announces.
    void SetSingle(std::uint16_t symbol, int symbolCount);

    // A code from its lengths (0 = symbol unused). A set of lengths that no
    // prefix code can have throws LzhError(Damaged). Lengths that leave codes
    // unused are accepted; reading such a code throws.
    void Build(std::span<const std::uint8_t> lengths);

    std::uint16_t Decode(BitReader& in) const;

private:
    static constexpr int kLookupBits = 10; // codes up to this long decode in one step

    struct Entry {
        std::uint16_t symbol = 0; // the symbol of a code at most kLookupBits long
        std::uint8_t length = 0;  // its length, 0 for a longer code or an unused one
    };

    std::uint16_t DecodeLong(BitReader& in) const;

    std::vector<Entry> lookup_ = std::vector<Entry>(1u << kLookupBits); // by the next bits
    std::array<std::uint16_t, lh::kMaxCodeLength + 1> count_{};         // codes of each length
    std::array<std::uint32_t, lh::kMaxCodeLength + 1> first_{};         // first code of each length
    std::array<std::uint16_t, lh::kMaxCodeLength + 1> offset_{};        // its index in sorted_
    std::vector<std::uint16_t> sorted_; // symbols by length, then by value
    bool single_ = false;               // the code of SetSingle
    bool singleValid_ = false;          // that symbol exists in the alphabet
    std::uint16_t singleSymbol_ = 0;    // the symbol of SetSingle
};

} // namespace kovax::lzh
