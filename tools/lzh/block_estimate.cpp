#include "lzh/block_estimate.h"

#include <algorithm>
#include <bit>

namespace kovax::lzh {

namespace {

constexpr std::uint64_t kOneBit = std::uint64_t{1} << kEstimateFractionBits;

// A weight of the estimate in 2^-16 bits, from thousandths of a bit.
constexpr std::uint64_t Weight(std::uint64_t thousandths) {
    return (thousandths * kOneBit + 500) / 1000;
}

// The weights, fitted by least squares to the exact sizes of blocks from 16 to
// 4,096 symbols of six YM songs (the residual is about 47 bits a block).
constexpr std::uint64_t kBlockBits = 16 * kOneBit; // the symbol count
// A C code of one symbol: its T and C tables in the one-symbol form.
constexpr std::uint64_t kSingleChar = Weight(31097);
// Otherwise: what Huffman codes add to the entropy, where one symbol is more
// than half of them (the entropy is then less than a bit a symbol) and always.
constexpr std::uint64_t kCharsBelowOneBit = Weight(802);
constexpr std::uint64_t kCharRedundancy = Weight(61);
// The tables: a base, each used C code, each run of unused ones.
constexpr std::uint64_t kCharTables = Weight(17929);
constexpr std::uint64_t kUsedChar = Weight(2424);
constexpr std::uint64_t kShortRunZero = Weight(1272); // per zero of a run of 1 or 2
constexpr std::uint64_t kMediumRun = Weight(7099);    // 3 to 18 zeros
constexpr std::uint64_t kRunOf19 = Weight(6482);      // 19 zeros: a short and a medium run
constexpr std::uint64_t kLongRun = Weight(4948);      // 20 zeros and more
// The P code when more than one class is used: as for C, and its table by the
// highest class sent.
constexpr std::uint64_t kPositionsBelowOneBit = Weight(1683);
constexpr std::uint64_t kPositionRedundancy = Weight(153);
constexpr std::uint64_t kPositionTable = Weight(91870);
constexpr std::uint64_t kPositionLength = Weight(724);

// What a run of `zeros` unused C codes costs in the table.
constexpr std::uint64_t RunCost(int zeros) {
    return zeros <= 0    ? 0
           : zeros <= 2  ? static_cast<std::uint64_t>(zeros) * kShortRunZero
           : zeros <= 18 ? kMediumRun
           : zeros == 19 ? kRunOf19
                         : kLongRun;
}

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

} // namespace

std::uint64_t NLog2(std::uint64_t n) {
    return n * Log2(n);
}

template <std::size_t N>
bool BlockEstimate::Alphabet<N>::Step(std::size_t symbol, int by) {
    const std::uint32_t before = counts[symbol];
    const std::uint32_t after = static_cast<std::uint32_t>(static_cast<int>(before) + by);
    counts[symbol] = after;
    sumNLog = sumNLog + NLog2(after) - NLog2(before);
    total = total + after - before;
    used = used + (after != 0) - (before != 0);
    return (before == 0) != (after == 0);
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

int BlockEstimate::UsedCodes::Below(std::size_t code) const {
    std::size_t word = code / 64;
    std::uint64_t below = bits[word] & ((std::uint64_t{1} << (code % 64)) - 1);
    while (below == 0) {
        if (word == 0) {
            return -1;
        }
        below = bits[--word];
    }
    return static_cast<int>(word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(below)));
}

int BlockEstimate::UsedCodes::Above(std::size_t code) const {
    std::size_t word = code / 64;
    std::uint64_t above =
        code % 64 == 63 ? 0 : bits[word] & ~((std::uint64_t{2} << (code % 64)) - 1);
    while (above == 0) {
        if (++word == kWords) {
            return -1;
        }
        above = bits[word];
    }
    return static_cast<int>(word * 64 + static_cast<std::size_t>(std::countr_zero(above)));
}

// A used code between two others splits the run between them in two; the
// last used code ends the table, so no run follows it.
void BlockEstimate::UsedCodes::Set(std::size_t code) {
    const int below = Below(code);
    const int above = Above(code);
    const int at = static_cast<int>(code);
    if (above >= 0) {
        runsCost -= RunCost(above - below - 1);
        runsCost += RunCost(above - at - 1);
    }
    runsCost += RunCost(at - below - 1);
    bits[code / 64] |= std::uint64_t{1} << (code % 64);
}

void BlockEstimate::UsedCodes::Clear(std::size_t code) {
    bits[code / 64] &= ~(std::uint64_t{1} << (code % 64));
    const int below = Below(code);
    const int above = Above(code);
    const int at = static_cast<int>(code);
    runsCost -= RunCost(at - below - 1);
    if (above >= 0) {
        runsCost -= RunCost(above - at - 1);
        runsCost += RunCost(above - below - 1);
    }
}

void BlockEstimate::Assign(const BlockHistogram& before, const BlockHistogram& after) {
    // The C counts in one pass with the runs of unused codes between them.
    usedChars_ = UsedCodes{};
    chars_.total = 0;
    chars_.sumNLog = 0;
    chars_.used = 0;
    int last = -1;
    for (std::size_t c = 0; c < chars_.counts.size(); ++c) {
        const std::uint32_t n = after.chars[c] - before.chars[c];
        chars_.counts[c] = n;
        if (n != 0) {
            chars_.sumNLog += NLog2(n);
            chars_.total += n;
            ++chars_.used;
            usedChars_.bits[c / 64] |= std::uint64_t{1} << (c % 64);
            usedChars_.runsCost += RunCost(static_cast<int>(c) - last - 1);
            last = static_cast<int>(c);
        }
    }
    positions_.Assign(before.positions, after.positions);
    extraBits_ = 0;
    for (std::size_t p = 2; p < positions_.counts.size(); ++p) {
        extraBits_ += std::uint64_t{positions_.counts[p]} * (p - 1);
    }
}

void BlockEstimate::Change(const LzSymbol& symbol, int by) {
    if (chars_.Step(symbol.code, by)) {
        if (by > 0) {
            usedChars_.Set(symbol.code);
        } else {
            usedChars_.Clear(symbol.code);
        }
    }
    if (symbol.code >= lh::kLiteralCodes) {
        const int positionClass = lh::PositionClass(symbol.position);
        positions_.Step(static_cast<std::size_t>(positionClass), by);
        if (positionClass > 1) {
            extraBits_ = extraBits_ + static_cast<std::uint64_t>(by * (positionClass - 1));
        }
    }
}

namespace {

// The bits of one alphabet's symbols when it uses more than one: the entropy,
// what a code of whole bits adds below one bit a symbol, and a little always.
std::uint64_t CodedBits(std::uint64_t entropy, std::uint64_t total, std::uint64_t belowOneBit,
                        std::uint64_t redundancy) {
    const std::uint64_t oneBitEach = total * kOneBit;
    const std::uint64_t shortfall = oneBitEach > entropy ? oneBitEach - entropy : 0;
    return entropy + (shortfall * belowOneBit >> kEstimateFractionBits) + total * redundancy;
}

} // namespace

std::uint64_t BlockEstimate::RunBits(const LzSymbol& symbol, std::size_t count) {
    const int positionClass =
        symbol.code >= lh::kLiteralCodes ? lh::PositionClass(symbol.position) : 0;
    return kBlockBits + kSingleChar +
           count * static_cast<std::uint64_t>(std::max(positionClass - 1, 0)) * kOneBit;
}

std::uint64_t BlockEstimate::Bits() const {
    std::uint64_t bits = kBlockBits + extraBits_ * kOneBit;
    if (chars_.used <= 1) {
        bits += kSingleChar;
    } else {
        bits += CodedBits(chars_.Entropy(), chars_.total, kCharsBelowOneBit, kCharRedundancy) +
                kCharTables + chars_.used * kUsedChar + usedChars_.runsCost;
    }
    if (positions_.used > 1) {
        std::size_t highest = positions_.counts.size();
        while (positions_.counts[highest - 1] == 0) {
            --highest;
        }
        bits += CodedBits(positions_.Entropy(), positions_.total, kPositionsBelowOneBit,
                          kPositionRedundancy) +
                kPositionTable + highest * kPositionLength;
    }
    return bits;
}

} // namespace kovax::lzh
