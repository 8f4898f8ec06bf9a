#include "lzh/block_estimate.h"

#include <bit>

namespace kovax::lzh {

namespace {

constexpr std::uint64_t kOneBit = std::uint64_t{1} << kEstimateFractionBits;

// What the code tables cost, roughly: the counts and the T table, then a few
// bits for each C and P length that is sent. Tuned on YM register dumps.
constexpr std::uint64_t kTablesBits = 16 + 5 + 9 + 4 + 19 * 3;
constexpr std::uint64_t kCharLengthBits = 5;
constexpr std::uint64_t kPositionLengthBits = 3;

// Counts below this take their logarithm from the table; larger ones are
// scaled into it first.
constexpr std::uint32_t kLogTableSize = 4096;

// log2(n) in units of 2^-16 bits, by the digit-by-digit method: squaring a
// number in [1, 2) doubles its logarithm, and the carry is the next bit.
constexpr std::uint32_t ComputeLog2(std::uint32_t n) {
    int whole = 0;
    while ((n >> (whole + 1)) != 0) {
        ++whole;
    }
    constexpr int kPoint = 31; // x has 31 bits after the binary point and lies in [1, 2)
    std::uint64_t x = (std::uint64_t{n} << kPoint) >> whole;
    std::uint32_t fraction = 0;
    for (int bit = 0; bit < kEstimateFractionBits; ++bit) {
        x = (x * x) >> kPoint;
        fraction <<= 1;
        if (x >= (std::uint64_t{2} << kPoint)) {
            x >>= 1;
            fraction |= 1;
        }
    }
    return static_cast<std::uint32_t>(whole) << kEstimateFractionBits | fraction;
}

constexpr std::array<std::uint32_t, kLogTableSize> MakeLog2Table() {
    std::array<std::uint32_t, kLogTableSize> table{};
    for (std::uint32_t n = 1; n < kLogTableSize; ++n) {
        table[n] = ComputeLog2(n);
    }
    return table;
}

constexpr std::array<std::uint32_t, kLogTableSize> kLog2 = MakeLog2Table();

std::uint64_t Log2(std::uint64_t n) {
    if (n < kLogTableSize) {
        return kLog2[n];
    }
    const int shift = std::bit_width(n) - std::bit_width(kLogTableSize - 1);
    return kLog2[n >> shift] + (static_cast<std::uint64_t>(shift) << kEstimateFractionBits);
}

std::uint64_t NLog2(std::uint64_t n) {
    return n * Log2(n);
}

} // namespace

template <std::size_t N>
void BlockEstimate::Alphabet<N>::Step(std::size_t symbol, int by) {
    const std::uint32_t before = counts[symbol];
    const std::uint32_t after = static_cast<std::uint32_t>(static_cast<int>(before) + by);
    counts[symbol] = after;
    sumNLog = sumNLog + NLog2(after) - NLog2(before);
    total = total + after - before;
    used = used + (after != 0) - (before != 0);
}

template <std::size_t N>
std::uint64_t BlockEstimate::Alphabet<N>::Entropy() const {
    return NLog2(total) - sumNLog;
}

template <std::size_t N>
void BlockEstimate::Alphabet<N>::Assign(const std::array<std::uint32_t, N>& before,
                                        const std::array<std::uint32_t, N>& after) {
    total = 0;
    sumNLog = 0;
    used = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t n = after[i] - before[i];
        counts[i] = n;
        if (n != 0) {
            sumNLog += NLog2(n);
            total += n;
            ++used;
        }
    }
}

void BlockEstimate::Assign(const BlockHistogram& before, const BlockHistogram& after) {
    chars_.Assign(before.chars, after.chars);
    positions_.Assign(before.positions, after.positions);
    extraBits_ = 0;
    for (std::size_t p = 2; p < positions_.counts.size(); ++p) {
        extraBits_ += std::uint64_t{positions_.counts[p]} * (p - 1);
    }
}

void BlockEstimate::Change(const LzSymbol& symbol, int by) {
    chars_.Step(symbol.code, by);
    if (symbol.code >= lh::kLiteralCodes) {
        const int positionClass = lh::PositionClass(symbol.position);
        positions_.Step(static_cast<std::size_t>(positionClass), by);
        if (positionClass > 1) {
            extraBits_ = extraBits_ + static_cast<std::uint64_t>(by * (positionClass - 1));
        }
    }
}

std::uint64_t BlockEstimate::Bits() const {
    std::uint64_t bits = chars_.Entropy() + (kTablesBits + chars_.used * kCharLengthBits) * kOneBit;
    if (positions_.total != 0) {
        bits +=
            positions_.Entropy() + (positions_.used * kPositionLengthBits + extraBits_) * kOneBit;
    }
    return bits;
}

} // namespace kovax::lzh
