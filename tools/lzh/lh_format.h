// The constants of the static-Huffman LZ methods -lh4- to -lh7-. A packed
// stream is a run of blocks; each block holds its symbol count, three code
// tables and the symbols:
//   16 bits  number of symbols in the block (1..65535)
//   T table  lengths of the code that codes the C lengths (NT codes)
//   C table  lengths of the literal/length code (NC codes), coded with T
//   P table  lengths of the position-class code (NP codes)
//   symbols  C codes; a length code is followed by a P code and the extra
//            position bits
// Bits are taken from each byte's top bit down. The four methods differ only
// in the window and so in the number of position classes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kovax::lzh::lh {

inline constexpr int kMinMatch = 3;       // bytes: shorter repeats are sent as literals
inline constexpr int kMaxMatch = 256;     // bytes
inline constexpr int kLiteralCodes = 256; // C codes 0..255 are the byte values
inline constexpr int kNC = kLiteralCodes + kMaxMatch - kMinMatch + 1; // 510 C codes
inline constexpr int kNT = 19;            // T codes: 0..2 zero runs, 3..18 lengths 1..16
inline constexpr int kMaxCodeLength = 16; // bits, for all three codes

inline constexpr int kBlockSizeBits = 16;   // bits of the symbol count
inline constexpr int kTCountBits = 5;       // bits of the number of T lengths
inline constexpr int kCCountBits = 9;       // bits of the number of C lengths
inline constexpr int kTSpecialIndex = 3;    // after this many T lengths, 2 bits skip up to 3 zeros
inline constexpr int kTSpecialBits = 2;     // bits of that skip count
inline constexpr int kShortLengthLimit = 7; // T lengths below are 3 bits; 7 and more
                                            // are "111" and a unary tail ended by 0
inline constexpr int kZeroRunShort = 0;     // T code: one zero C length
inline constexpr int kZeroRunMedium = 1;    // T code: 3..18 zeros, 4 more bits
inline constexpr int kZeroRunLong = 2;      // T code: 20..531 zeros, 9 more bits
inline constexpr int kZeroRunMediumBits = 4;
inline constexpr int kZeroRunMediumBase = 3;
inline constexpr int kZeroRunLongBits = 9;
inline constexpr int kZeroRunLongBase = 20;
inline constexpr int kLengthCodeBase = 2; // T code n stands for C length n - 2

// The window of a method and the P code that follows from it.
struct Params {
    int dictionaryBits;    // log2 of the window in bytes
    int positionCodes;     // NP: position classes, dictionaryBits + 1
    int positionCountBits; // bits of the number of P lengths
};

inline constexpr Params kLh4{12, 13, 4}; // 4 KB
inline constexpr Params kLh5{13, 14, 4}; // 8 KB
inline constexpr Params kLh6{15, 16, 5}; // 32 KB
inline constexpr Params kLh7{16, 17, 5}; // 64 KB

// Our -lh5- writer: the farthest match, so that the stored position value
// (distance - 1) stays at most 8,190. The reference YM player's unpacker keeps
// an 8 KB ring buffer and cannot reach a full 8,192 bytes back.
inline constexpr int kMaxEncodeDistance = 8191; // bytes back

// Position class of a stored position value v (distance - 1): 0 for 0, else the
// bit length of v; class p > 1 is followed by the p - 1 bits below the top bit.
inline int PositionClass(unsigned value) {
    return std::bit_width(value);
}

} // namespace kovax::lzh::lh
