#include "lzh/lh5_block.h"

#include "lzh/huffman_code.h"

#include <algorithm>

namespace kovax::lzh {

namespace {

using namespace lh;

constexpr int kPositionCountBits = kLh5.positionCountBits; // 4 bits for -lh5-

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

// The codes of `histogram` and their size; the C lengths are written to
// codes.charLengths only when `keepCharLengths`. The C code is built over the
// used symbols alone, in the order of the symbols, so that a block that uses
// a few of the 510 C codes costs little more than those few.
void ChooseCodes(const BlockHistogram& histogram, bool keepCharLengths, Codes& codes) {
    std::uint64_t bits = kBlockSizeBits;

    std::array<std::uint16_t, kNC> usedSymbols; // the used C codes, rising
    std::array<std::uint32_t, kNC> usedCounts;  // how often each occurs
    std::array<std::uint8_t, kNC> usedLengths;  // the length each gets
    std::size_t used = 0;
    for (std::size_t c = 0; c < kNC; ++c) {
        if (histogram.chars[c] != 0) {
            usedSymbols[used] = static_cast<std::uint16_t>(c);
            usedCounts[used] = histogram.chars[c];
            ++used;
        }
    }
    if (keepCharLengths) {
        codes.charLengths.fill(0);
    }
    codes.singleTable = -1;
    codes.singleChar = used == 1 ? usedSymbols[0] : -1;
    if (used == 1) {
        // T table "none" and C table "one symbol": the symbols then take no bits.
        codes.tableLengths.fill(0);
        bits += 2 * kTCountBits + 2 * kCCountBits;
    } else {
        BuildCodeLengths(std::span<const std::uint32_t>(usedCounts.data(), used), kMaxCodeLength,
                         std::span<std::uint8_t>(usedLengths.data(), used));
        std::array<std::uint32_t, kNT> tableFrequencies{};
        std::uint64_t extraBits = 0;
        const auto count = [&](const TableStep& step) {
            ++tableFrequencies[step.code];
            extraBits += step.extraBits;
        };
        int next = 0; // the first C code not yet sent
        for (std::size_t u = 0; u < used; ++u) {
            VisitZeroRun(usedSymbols[u] - next, count);
            count(TableStep{static_cast<std::uint8_t>(usedLengths[u] + kLengthCodeBase), 0, 0});
            next = usedSymbols[u] + 1;
            bits += std::uint64_t{usedCounts[u]} * usedLengths[u];
            if (keepCharLengths) {
                codes.charLengths[usedSymbols[u]] = usedLengths[u];
            }
        }
        int tableUsed = 0;
        codes.singleTable = SingleSymbol(tableFrequencies, &tableUsed);
        if (codes.singleTable >= 0) {
            codes.tableLengths.fill(0);
            bits += 2 * kTCountBits;
        } else {
            BuildCodeLengths(tableFrequencies, kMaxCodeLength, codes.tableLengths);
            bits += LengthTableBits(codes.tableLengths, kTCountBits, kTSpecialIndex);
        }
        bits += kCCountBits + extraBits;
        for (int t = 0; t < kNT; ++t) {
            bits += std::uint64_t{tableFrequencies[static_cast<std::size_t>(t)]} *
                    codes.tableLengths[static_cast<std::size_t>(t)];
        }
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

BlockPlan PlanBlock(const BlockHistogram& histogram) {
    Codes codes;
    ChooseCodes(histogram, true, codes);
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
    ChooseCodes(histogram, false, codes);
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
