// Finds earlier occurrences of the bytes at a position, within the -lh5-
// window of our writer. Two hash chains: one over three-byte prefixes for the
// nearest candidates, where short matches pay off, and one over eight-byte
// prefixes that reaches the long repeats further back without walking past
// every short one. Register dumps repeat the same few bytes over and over, so
// a single chain spends most of its steps on candidates that cannot win.
#pragma once

#include "lzh/lh_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kovax::lzh {

// A match: `length` bytes equal to those `distance` bytes back.
struct Match {
    std::uint16_t length = 0;   // 3..256
    std::uint16_t distance = 0; // 1..8,191
};

// Lengths rise strictly from one match of a position to the next.
inline constexpr std::size_t kMaxMatchesPerPosition = lh::kMaxMatch - lh::kMinMatch + 1; // 254

// The candidates examined per position. Measured on the register dumps of
// real YM files: more near candidates find short matches no parse uses, more
// far ones find long matches that save a few bytes per song at a high price.
struct SearchEffort {
    int nearCandidates = 8; // from the three-byte chain, nearest first
    int farCandidates = 96; // from the eight-byte chain, beyond the near ones
};

// A fixed number of 32-bit entries, all zero at first.
class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t size);
    std::uint32_t& operator[](std::size_t i) { return entries_.get()[i]; }
    std::uint32_t operator[](std::size_t i) const { return entries_.get()[i]; }
    std::uint32_t* begin() { return entries_.get(); }
    std::uint32_t* end() { return entries_.get() + size_; }

private:
    struct Free {
        void operator()(std::uint32_t* entries) const { std::free(entries); }
    };
    std::unique_ptr<std::uint32_t[], Free> entries_; // from calloc()
    std::size_t size_;                               // entries
};

// The chains work on positions of a buffer that the caller owns and fills
// from the front; Rebase() follows the buffer when its front is dropped.
// Inside, positions count from the start of the stream, so that dropping the
// front of the buffer costs nothing.
class MatchFinder {
public:
    explicit MatchFinder(const SearchEffort& effort = SearchEffort{});

    // Enters the positions from `from` to `to` in turn, without searching;
    // the bytes up to `end` are valid.
    void InsertRange(const std::uint8_t* data, std::size_t from, std::size_t to, std::size_t end);

    // The matches at `pos` against the positions entered so far, lengths
    // rising, each at the nearest distance found for it; none reaches past
    // `end`. Enters `pos` too. Gives the number written to `out`.
    std::size_t Search(const std::uint8_t* data, std::size_t pos, std::size_t end,
                       std::array<Match, kMaxMatchesPerPosition>& out);

    // The buffer lost its first `shift` bytes; positions count from the new
    // front from now on.
    void Rebase(std::size_t shift);

    // Chain slots: one per position of the window, so a power of two.
    static constexpr std::size_t kWindowSlots = 8192;

private:
    static constexpr int kHashBits = 15; // 32,768 chain heads per chain

    // One chain family: for each hash the newest position, for each position
    // the one entered before it with the same hash.
    // Both arrays start out zero. They come from calloc(), which takes fresh
    // pages from the system without writing them: a small input then touches
    // a few of them instead of all.
    struct Chains {
        ZeroedArray head{std::size_t{1} << kHashBits};
        ZeroedArray previous{kWindowSlots};
    };

    void Enter(const std::uint8_t* data, std::size_t pos, std::size_t end);

    SearchEffort effort_;    // how many candidates a search examines
    std::size_t origin_ = 0; // the stream position of the buffer's first byte
    Chains near_;            // keyed by three bytes
    Chains far_;             // keyed by eight bytes
};

} // namespace kovax::lzh
