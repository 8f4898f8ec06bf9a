#include "lzh/lh5_block.h"

#include "lzh/huffman_code.h"

#include <algorithm>
#include <limits>

namespace kovax::lzh {

namespace {

using namespace lh;

constexpr int kPositionCountBits = kLh5.positionCountBits; // 4 bits for -lh5-
// Rounds of C lengths weighed against the T code of the round before.
constexpr int kTableAwareRounds = 2;
// The highest price on code space tried, as a power of two (see
// TableAwareLengths): enough for the counts of a block of 65,535 symbols.
constexpr int kMaxPriceBits = 56;

// One T code of the C length table, with the extra bits of a zero run.
struct TableStep {
    std::uint8_t code = 0;      // T code
    std::uint8_t extraBits = 0; // bits that follow it
    std::uint16_t extra = 0;    // their value
};

// The number of lengths worth sending: up to the last nonzero one.
int UsedPrefix(std::span<const std::uint8_t> lengths) {
    int n = static_cast<int>(lengths.size());
    while (n > 0 && lengths[static_cast<std::size_t>(n) - 1] == 0) {
        --n;
    }
    return n;
}

// The only used symbol, -1 when none or several are used.
template <std::size_t N>
int SingleSymbol(const std::array<std::uint32_t, N>& frequencies, int* used) {
    int single = -1;
    *used = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (frequencies[i] != 0) {
            ++*used;
            single = static_cast<int>(i);
        }
    }
    return *used == 1 ? single : -1;
}

// Hands `visit` the T codes of a run of `run` unused C codes.
template <typename Visit>
void VisitZeroRun(int run, Visit&& visit) {
    if (run <= 2) {
        for (int k = 0; k < run; ++k) {
            visit(TableStep{kZeroRunShort, 0, 0});
        }
    } else if (run < kZeroRunMediumBase + (1 << kZeroRunMediumBits)) {
        visit(TableStep{kZeroRunMedium, kZeroRunMediumBits,
                        static_cast<std::uint16_t>(run - kZeroRunMediumBase)});
    } else if (run < kZeroRunLongBase) {
        // 19 zeros: one short run and the longest medium one.
        visit(TableStep{kZeroRunShort, 0, 0});
        visit(TableStep{kZeroRunMedium, kZeroRunMediumBits,
                        static_cast<std::uint16_t>(run - 1 - kZeroRunMediumBase)});
    } else {
        visit(TableStep{kZeroRunLong, kZeroRunLongBits,
                        static_cast<std::uint16_t>(run - kZeroRunLongBase)});
    }
}

// Hands `visit` the C lengths as T codes, in order: lengths as code length
// + 2, unused symbols as runs.
template <typename Visit>
void ForEachTableStep(std::span<const std::uint8_t> charLengths, Visit&& visit) {
    const int n = UsedPrefix(charLengths);
    int i = 0;
    while (i < n) {
        const int length = charLengths[static_cast<std::size_t>(i)];
        if (length != 0) {
            visit(TableStep{static_cast<std::uint8_t>(length + kLengthCodeBase), 0, 0});
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < n && charLengths[static_cast<std::size_t>(i + run)] == 0) {
            ++run;
        }
        i += run;
        VisitZeroRun(run, visit);
    }
}

// Bits of one T or P length in its 3-bit or "111" + unary form.
int LengthFormBits(int length) {
    return length < kShortLengthLimit ? 3 : length - 3;
}

void PutLengthForm(BitWriter& out, int length) {
    if (length < kShortLengthLimit) {
        out.Put(3, static_cast<std::uint32_t>(length));
    } else {
        // length - 4 ones and a zero: "111", a 1 per step above 7, and the end mark.
        out.Put(length - 3, ((1u << (length - 4)) - 1) << 1);
    }
}

// How many lengths the 2-bit field after the third T length skips: the zeros
// that follow it, at most three and none past the end of the sent lengths.
int SpecialZeros(std::span<const std::uint8_t> lengths, int sent) {
    int zeros = 0;
    while (zeros < 3 && kTSpecialIndex + zeros < sent &&
           lengths[static_cast<std::size_t>(kTSpecialIndex + zeros)] == 0) {
        ++zeros;
    }
    return zeros;
}

// Bits of a T or P length table that is sent in full.
std::uint64_t LengthTableBits(std::span<const std::uint8_t> lengths, int countBits,
                              int specialIndex) {
    const int sent = UsedPrefix(lengths);
    std::uint64_t bits = static_cast<std::uint64_t>(countBits);
    for (int i = 0; i < sent; ++i) {
        bits += static_cast<std::uint64_t>(LengthFormBits(lengths[static_cast<std::size_t>(i)]));
        if (i + 1 == specialIndex) {
            const int zeros = SpecialZeros(lengths, sent);
            bits += kTSpecialBits;
            i += zeros;
        }
    }
    return bits;
}

void PutLengthTable(BitWriter& out, std::span<const std::uint8_t> lengths, int countBits,
                    int specialIndex) {
    const int sent = UsedPrefix(lengths);
    out.Put(countBits, static_cast<std::uint32_t>(sent));
    for (int i = 0; i < sent; ++i) {
        PutLengthForm(out, lengths[static_cast<std::size_t>(i)]);
        if (i + 1 == specialIndex) {
            const int zeros = SpecialZeros(lengths, sent);
            out.Put(kTSpecialBits, static_cast<std::uint32_t>(zeros));
            i += zeros;
        }
    }
}

// The codes of a block in fixed arrays: what PlanBlock gives, without the
// allocations, for the splitter's many trial blocks.
struct Codes {
    std::array<std::uint8_t, kNC> charLengths;
    int singleChar = -1;
    std::array<std::uint8_t, kLh5PositionCodes> positionLengths;
    int singlePosition = -1;
    std::array<std::uint8_t, kNT> tableLengths;
    int singleTable = -1;
    std::uint64_t bits = 0;
};

// The used C codes of a block: their symbols (rising), counts and lengths.
struct UsedChars {
    std::array<std::uint16_t, kNC> symbols;
    std::array<std::uint32_t, kNC> counts;
    std::size_t size = 0;
};

// The bits of the C table, the T table that codes it, and the C codes of the
// symbols under `lengths` (two or more used codes); the T lengths go to
// `tableLengths`, and the one T code used, if there is only one, to
// `singleTable`.
std::uint64_t CharBits(const UsedChars& used, std::span<const std::uint8_t> lengths,
                       std::array<std::uint8_t, kNT>& tableLengths, int& singleTable) {
    std::array<std::uint32_t, kNT> tableFrequencies{};
    std::uint64_t bits = kCCountBits;
    const auto count = [&](const TableStep& step) {
        ++tableFrequencies[step.code];
        bits += step.extraBits;
    };
    int next = 0; // the first C code not yet sent
    for (std::size_t u = 0; u < used.size; ++u) {
        VisitZeroRun(used.symbols[u] - next, count);
        count(TableStep{static_cast<std::uint8_t>(lengths[u] + kLengthCodeBase), 0, 0});
        next = used.symbols[u] + 1;
        bits += std::uint64_t{used.counts[u]} * lengths[u];
    }
    int tableUsed = 0;
    singleTable = SingleSymbol(tableFrequencies, &tableUsed);
    if (singleTable >= 0) {
        tableLengths.fill(0);
        return bits + 2 * kTCountBits;
    }
    BuildCodeLengths(tableFrequencies, kMaxCodeLength, tableLengths);
    bits += LengthTableBits(tableLengths, kTCountBits, kTSpecialIndex);
    for (std::size_t t = 0; t < kNT; ++t) {
        bits += std::uint64_t{tableFrequencies[t]} * tableLengths[t];
    }
    return bits;
}

// C lengths that cost less than the Huffman lengths, counting what the T code
// spends on each length: a length that few codes have costs more to send.
// Each symbol takes the length that minimises its bits, the bits of its
// length under the T code so far, and a price on code space that is raised
// until the lengths fit; the space left is filled where that saves most.
// Returns false when these lengths are no better than `lengths`, which stay.
bool TableAwareLengths(const UsedChars& used, const std::array<std::uint8_t, kNT>& tableLengths,
                       std::span<std::uint8_t> lengths) {
    constexpr int kMax = kMaxCodeLength;
    constexpr std::uint64_t kFull = std::uint64_t{1} << kMax; // the code space
    // What sending each length costs in the C table; a length no code has yet
    // needs a T code of its own, a little longer than the longest.
    std::array<std::uint64_t, kMax + 1> lengthCost{};
    std::uint8_t longestT = 0;
    for (std::uint8_t t : tableLengths) {
        longestT = std::max(longestT, t);
    }
    for (int l = 1; l <= kMax; ++l) {
        const std::uint8_t t = tableLengths[static_cast<std::size_t>(l + kLengthCodeBase)];
        lengthCost[static_cast<std::size_t>(l)] = t != 0 ? t : longestT + 2u;
    }
    // Symbols of equal counts take equal lengths until the space is filled:
    // the price is weighed once for each count.
    std::array<std::uint32_t, kNC> groupCounts; // the counts, each once
    std::array<std::uint16_t, kNC> groupSizes;  // how many symbols have it
    std::array<std::uint16_t, kNC> groupOf;     // by used symbol
    std::size_t groups = 0;
    {
        std::array<std::uint64_t, kNC> keys; // count and used index
        for (std::size_t u = 0; u < used.size; ++u) {
            keys[u] = std::uint64_t{used.counts[u]} << 16 | u;
        }
        std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(used.size));
        for (std::size_t k = 0; k < used.size; ++k) {
            const auto n = static_cast<std::uint32_t>(keys[k] >> 16);
            if (groups == 0 || groupCounts[groups - 1] != n) {
                groupCounts[groups] = n;
                groupSizes[groups] = 0;
                ++groups;
            }
            ++groupSizes[groups - 1];
            groupOf[keys[k] & 0xFFFF] = static_cast<std::uint16_t>(groups - 1);
        }
    }
    // The length of each count at a price on code space of 2^(x/8) (bits of
    // cost per 2^-16 of the space, in 2^-16 bits), and the space they take.
    constexpr std::array<std::uint64_t, 8> kEighths{256, 279, 304, 332, 362, 395, 431, 470};
    std::array<std::uint8_t, kNC> groupLengths;
    const auto assign = [&](int x) {
        const std::uint64_t price = kEighths[static_cast<std::size_t>(x % 8)] << (x / 8);
        std::uint64_t space = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint64_t n = groupCounts[g];
            std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
            int bestLength = kMax;
            for (int l = 1; l <= kMax; ++l) {
                const std::uint64_t cost =
                    ((n * static_cast<std::uint64_t>(l) + lengthCost[static_cast<std::size_t>(l)])
                     << kMax) +
                    (price >> (l + 8));
                if (cost < best) {
                    best = cost;
                    bestLength = l;
                }
            }
            groupLengths[g] = static_cast<std::uint8_t>(bestLength);
            space += groupSizes[g] * (kFull >> bestLength);
        }
        return space;
    };
    // The lowest price at which the lengths fit, to an eighth of a power of two.
    int low = 8 * kMax;
    int high = 8 * kMaxPriceBits;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (assign(middle) <= kFull) {
            high = middle;
        } else {
            low = middle;
        }
    }
    std::uint64_t space = assign(high);
    if (space > kFull) {
        return false;
    }
    std::array<std::uint8_t, kNC> trial;
    for (std::size_t u = 0; u < used.size; ++u) {
        trial[u] = groupLengths[groupOf[u]];
    }
    // Fill the space left: shorten the code that saves most for the space it
    // takes, among those that still fit, until the code is complete.
    while (space < kFull) {
        std::size_t pick = used.size;
        std::int64_t pickGain = std::numeric_limits<std::int64_t>::min();
        for (std::size_t u = 0; u < used.size; ++u) {
            const int l = trial[u];
            if (l <= 1 || space + (kFull >> l) > kFull) {
                continue;
            }
            const std::int64_t gain =
                static_cast<std::int64_t>(used.counts[u]) +
                static_cast<std::int64_t>(lengthCost[static_cast<std::size_t>(l)]) -
                static_cast<std::int64_t>(lengthCost[static_cast<std::size_t>(l - 1)]);
            if (gain > pickGain) {
                pickGain = gain;
                pick = u;
            }
        }
        if (pick == used.size) {
            return false; // cannot happen with lengths of at most 16; keep Huffman's
        }
        space += kFull >> trial[pick];
        --trial[pick];
    }
    std::copy_n(trial.begin(), used.size, lengths.begin());
    return true;
}

// The codes of `histogram` and their size; the C lengths are written to
// codes.charLengths only when `full`. `tableAware` lets the C lengths depart
// from Huffman's where the C table then costs less. The C code is built over
// the used symbols alone, in the order of the symbols, so that a block that
// uses a few of the 510 C codes costs little more than those few.
void ChooseCodes(const BlockHistogram& histogram, bool full, bool tableAware, Codes& codes) {
    std::uint64_t bits = kBlockSizeBits;

    UsedChars used;
    for (std::size_t c = 0; c < kNC; ++c) {
        if (histogram.chars[c] != 0) {
            used.symbols[used.size] = static_cast<std::uint16_t>(c);
            used.counts[used.size] = histogram.chars[c];
            ++used.size;
        }
    }
    if (full) {
        codes.charLengths.fill(0);
    }
    codes.singleTable = -1;
    codes.singleChar = used.size == 1 ? used.symbols[0] : -1;
    if (used.size == 1) {
        // T table "none" and C table "one symbol": the symbols then take no bits.
        codes.tableLengths.fill(0);
        bits += 2 * kTCountBits + 2 * kCCountBits;
    } else {
        std::array<std::uint8_t, kNC> lengths;
        const std::span<std::uint8_t> usedLengths(lengths.data(), used.size);
        BuildCodeLengths(std::span<const std::uint32_t>(used.counts.data(), used.size),
                         kMaxCodeLength, usedLengths);
        std::uint64_t charBits = CharBits(used, usedLengths, codes.tableLengths, codes.singleTable);
        if (tableAware) {
            // A few rounds, each under the T code of the lengths before it.
            std::array<std::uint8_t, kNC> trial;
            std::array<std::uint8_t, kNT> trialTable = codes.tableLengths;
            std::copy_n(lengths.begin(), used.size, trial.begin());
            for (int round = 0; round < kTableAwareRounds; ++round) {
                const std::span<std::uint8_t> trialLengths(trial.data(), used.size);
                if (!TableAwareLengths(used, trialTable, trialLengths)) {
                    break;
                }
                int trialSingle = -1;
                const std::uint64_t trialBits =
                    CharBits(used, trialLengths, trialTable, trialSingle);
                if (trialBits < charBits) {
                    charBits = trialBits;
                    std::copy_n(trial.begin(), used.size, lengths.begin());
                    codes.tableLengths = trialTable;
                    codes.singleTable = trialSingle;
                }
            }
        }
        if (full) {
            for (std::size_t u = 0; u < used.size; ++u) {
                codes.charLengths[used.symbols[u]] = lengths[u];
            }
        }
        bits += charBits;
    }

    int positionsUsed = 0;
    codes.singlePosition = SingleSymbol(histogram.positions, &positionsUsed);
    if (positionsUsed == 0) {
        codes.singlePosition = 0; // no matches: the table still has to be there
    }
    if (codes.singlePosition >= 0) {
        codes.positionLengths.fill(0);
        bits += 2 * kPositionCountBits;
    } else {
        BuildCodeLengths(histogram.positions, kMaxCodeLength, codes.positionLengths);
        bits += LengthTableBits(codes.positionLengths, kPositionCountBits, -1);
    }
    for (int p = 0; p < kLh5PositionCodes; ++p) {
        const std::uint64_t count = histogram.positions[static_cast<std::size_t>(p)];
        bits += count * (codes.positionLengths[static_cast<std::size_t>(p)] +
                         static_cast<std::uint64_t>(std::max(p - 1, 0)));
    }
    codes.bits = bits;
}

} // namespace

BlockPlan PlanBlock(const BlockHistogram& histogram, Lengths lengths) {
    Codes codes;
    ChooseCodes(histogram, true, lengths == Lengths::TableAware, codes);
    BlockPlan plan;
    plan.charLengths.assign(codes.charLengths.begin(), codes.charLengths.end());
    plan.singleChar = codes.singleChar;
    plan.positionLengths.assign(codes.positionLengths.begin(), codes.positionLengths.end());
    plan.singlePosition = codes.singlePosition;
    plan.tableLengths.assign(codes.tableLengths.begin(), codes.tableLengths.end());
    plan.singleTable = codes.singleTable;
    plan.bits = codes.bits;
    return plan;
}

std::uint64_t BlockBits(const BlockHistogram& histogram) {
    Codes codes;
    ChooseCodes(histogram, false, false, codes);
    return codes.bits;
}

void WriteBlock(BitWriter& out, std::span<const LzSymbol> symbols, const BlockPlan& plan) {
    out.Put(kBlockSizeBits, static_cast<std::uint32_t>(symbols.size()));
    if (plan.singleChar >= 0) {
        out.Put(kTCountBits, 0);
        out.Put(kTCountBits, 0);
        out.Put(kCCountBits, 0);
        out.Put(kCCountBits, static_cast<std::uint32_t>(plan.singleChar));
    } else {
        if (plan.singleTable >= 0) {
            out.Put(kTCountBits, 0);
            out.Put(kTCountBits, static_cast<std::uint32_t>(plan.singleTable));
        } else {
            PutLengthTable(out, plan.tableLengths, kTCountBits, kTSpecialIndex);
        }
        const std::vector<std::uint16_t> tableCodes = CanonicalCodes(plan.tableLengths);
        out.Put(kCCountBits, static_cast<std::uint32_t>(UsedPrefix(plan.charLengths)));
        ForEachTableStep(plan.charLengths, [&](const TableStep& step) {
            out.Put(plan.tableLengths[step.code], tableCodes[step.code]);
            out.Put(step.extraBits, step.extra);
        });
    }
    if (plan.singlePosition >= 0) {
        out.Put(kPositionCountBits, 0);
        out.Put(kPositionCountBits, static_cast<std::uint32_t>(plan.singlePosition));
    } else {
        PutLengthTable(out, plan.positionLengths, kPositionCountBits, -1);
    }

    const std::vector<std::uint16_t> charCodes = CanonicalCodes(plan.charLengths);
    const std::vector<std::uint16_t> positionCodes = CanonicalCodes(plan.positionLengths);
    for (const LzSymbol& symbol : symbols) {
        out.Put(plan.charLengths[symbol.code], charCodes[symbol.code]);
        if (symbol.code < kLiteralCodes) {
            continue;
        }
        const int positionClass = PositionClass(symbol.position);
        out.Put(plan.positionLengths[static_cast<std::size_t>(positionClass)],
                positionCodes[static_cast<std::size_t>(positionClass)]);
        if (positionClass > 1) {
            // The bits below the top bit, which the class implies.
            const int extra = positionClass - 1;
            out.Put(extra, symbol.position & ((1u << extra) - 1));
        }
    }
}

} // namespace kovax::lzh
