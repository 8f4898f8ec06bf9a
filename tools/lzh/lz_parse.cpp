#include "lzh/lz_parse.h"

#include "lzh/stop_list.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace kovax::lzh {

namespace {

using namespace lh;

// Positions weighed together before a choice is final: long enough that the
// cut rarely matters, short enough to keep the path arrays small.
constexpr std::size_t kSegment = 4096;

constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

// How a position of the segment is reached most cheaply. Left uninitialised
// where it is allocated: a parse resets each step before it is reached.
struct Step {
    std::uint32_t price;    // bits from the segment's start to here
    std::uint16_t length;   // of the last symbol: 1 for a literal, else the match length
    std::uint16_t distance; // of the last symbol when it is a match
};

constexpr Step kUnreachedStep{kUnreached, 0, 0};

// The state of one parse. A full parse weighs the short lengths and the stops
// as well; the two are separate instances, so that neither tests at each
// position what it weighs.
template <bool kFull>
class Parser {
public:
    Parser(std::span<const std::uint8_t> data, const MatchTable& table,
           std::span<const CostRegion> regions, std::vector<LzSymbol>& symbols)
        : data_(data), table_(table), regions_(regions), symbols_(symbols),
          steps_(new Step[kSegment + kMaxMatch + 1]) {}

    void Run();

private:
    void EnterRegion(std::size_t pos);
    void EmitPath(std::size_t start, std::size_t end);
    void EmitMatch(std::size_t length, std::size_t distance);

    static void Offer(Step* at, std::uint32_t price, std::size_t length, std::uint16_t distance) {
        if (price < at->price) {
            *at = {price, static_cast<std::uint16_t>(length), distance};
        }
    }

    std::span<const std::uint8_t> data_;  // the buffer
    const MatchTable& table_;             // the matches at each position
    std::span<const CostRegion> regions_; // prices by buffer range
    std::vector<LzSymbol>& symbols_;      // the result so far
    std::size_t region_ = 0;              // the region of the prices below
    std::size_t regionEnd_ = 0;           // where it ends; the last one never does
    const SymbolCosts* costs_ = nullptr;  // its prices
    std::unique_ptr<Step[]> steps_;       // by offset from the segment's start
};

// Moves on to the region that holds `pos`.
template <bool kFull>
void Parser<kFull>::EnterRegion(std::size_t pos) {
    while (region_ + 1 < regions_.size() && pos >= regions_[region_].end) {
        ++region_;
    }
    costs_ = regions_[region_].costs;
    regionEnd_ = region_ + 1 < regions_.size() ? regions_[region_].end
                                               : std::numeric_limits<std::size_t>::max();
}

template <bool kFull>
void Parser<kFull>::EmitMatch(std::size_t length, std::size_t distance) {
    symbols_.push_back({static_cast<std::uint16_t>(kLiteralCodes + length - kMinMatch),
                        static_cast<std::uint16_t>(distance - 1)});
}

// Emits the cheapest way from segment offset 0 to `end`, starting at buffer
// `start`: the symbols are appended from the last one back, then turned round.
template <bool kFull>
void Parser<kFull>::EmitPath(std::size_t start, std::size_t end) {
    const std::size_t first = symbols_.size();
    for (std::size_t at = end; at > 0;) {
        const Step step = steps_[at];
        at -= step.length;
        if (step.length == 1) {
            symbols_.push_back({data_[start + at], 0});
        } else {
            EmitMatch(step.length, step.distance);
        }
    }
    std::reverse(symbols_.begin() + static_cast<std::ptrdiff_t>(first), symbols_.end());
}

// At each position the ways on are weighed: a literal, each match whole, and
// for a full parse every short length and the stops.
template <bool kFull>
void Parser<kFull>::Run() {
    const Match* matches = table_.matches.data();
    const std::uint8_t* const counts = table_.counts.data() - table_.start;
    const std::uint16_t* const longests = table_.longest.data() - table_.start;
    StopList stops(table_);
    EnterRegion(table_.start);
    std::size_t start = table_.start;
    while (start < table_.end) {
        const std::size_t limit = std::min(table_.end - start, kSegment);
        // Steps are reset only as far as a symbol reaches: segments end early
        // at every taken match, and on repetitive data most of them are short.
        steps_[0] = {0, 0, 0};
        Step* const steps = steps_.get();
        Step* reset = steps;              // the last step that has been reset
        std::size_t next = start + limit; // where the next segment starts
        bool closed = false;              // a taken match closed the segment
        for (std::size_t j = 0; j < limit; ++j) {
            const std::size_t pos = start + j;
            const std::size_t count = counts[pos];
            const std::uint16_t entry = longests[pos];
            const std::size_t longest = LongestLength(entry);
            const Match* here = matches;
            matches += count;
            if ((entry & kTakenFlag) != 0) {
                // Close the segment in front of the taken match.
                EmitPath(start, j);
                EmitMatch(longest, here[count - 1].distance);
                next = pos + longest;
                closed = true;
                break;
            }
            Step* const from = steps + j;
            for (Step* const reach = from + std::max<std::size_t>(longest, 1); reset < reach;) {
                *++reset = kUnreachedStep;
            }
            if (pos >= regionEnd_) {
                EnterRegion(pos);
            }
            const SymbolCosts& costs = *costs_;
            const std::uint32_t base = from->price;
            Offer(from + 1, base + costs.chars[data_[pos]], 1, 0);
            if (count == 0) {
                continue;
            }
            // The price of a match of length l is lengthPrice[l] plus that of its position.
            const std::uint32_t* const lengthPrice = costs.chars.data() + kLiteralCodes - kMinMatch;
            if constexpr (kFull) {
                const std::span<const std::uint32_t> stopList = stops.Positions(pos);
                const std::uint32_t* stop = stopList.data();
                const std::uint32_t* const stopsEnd = stop + stopList.size();
                std::size_t length = kMinMatch;
                if (stop == stopsEnd && LongestLength(entry) <= kShortLengths) {
                    // Short matches only: each length once, at the nearest distance.
                    for (const Match* match = here; match != here + count; ++match) {
                        const std::uint16_t distance = match->distance;
                        const std::uint32_t withPosition =
                            base +
                            costs.positions[static_cast<std::size_t>(PositionClass(distance - 1u))];
                        for (const std::size_t top = match->length; length <= top; ++length) {
                            Offer(from + length, withPosition + lengthPrice[length], length,
                                  distance);
                        }
                    }
                    continue;
                }
                for (const Match* match = here; match != here + count; ++match) {
                    const std::uint16_t distance = match->distance;
                    const std::uint32_t withPosition =
                        base +
                        costs.positions[static_cast<std::size_t>(PositionClass(distance - 1u))];
                    const std::size_t top = match->length;
                    for (const std::size_t shortTop = std::min(top, kShortLengths);
                         length <= shortTop; ++length) {
                        Offer(from + length, withPosition + lengthPrice[length], length, distance);
                    }
                    for (; stop != stopsEnd && *stop < pos + top; ++stop) {
                        const std::size_t at = *stop - pos;
                        Offer(from + at, withPosition + lengthPrice[at], at, distance);
                    }
                    if (length <= top) {
                        Offer(from + top, withPosition + lengthPrice[top], top, distance);
                        length = top + 1;
                    }
                }
            } else {
                for (const Match* match = here; match != here + count; ++match) {
                    const std::uint16_t distance = match->distance;
                    const std::size_t top = match->length;
                    Offer(
                        from + top,
                        base +
                            costs
                                .positions[static_cast<std::size_t>(PositionClass(distance - 1u))] +
                            lengthPrice[top],
                        top, distance);
                }
            }
        }
        if (!closed) {
            EmitPath(start, limit);
        }
        start = next;
    }
}

} // namespace

SymbolCosts InitialCosts() {
    SymbolCosts costs;
    for (int c = 0; c < kLiteralCodes; ++c) {
        costs.chars[static_cast<std::size_t>(c)] = 9;
    }
    for (int length = kMinMatch; length <= kMaxMatch; ++length) {
        // Short lengths are common, long ones rare.
        costs.chars[static_cast<std::size_t>(kLiteralCodes + length - kMinMatch)] = length < 8 ? 5
                                                                                    : length < 32
                                                                                        ? 8
                                                                                        : 11;
    }
    for (int p = 0; p < kLh5PositionCodes; ++p) {
        costs.positions[static_cast<std::size_t>(p)] =
            4 + static_cast<std::uint32_t>(std::max(p - 1, 0));
    }
    return costs;
}

SymbolCosts CostsFromPlan(const BlockPlan& plan) {
    SymbolCosts costs;
    const auto price = [](const std::vector<std::uint8_t>& lengths, int single) {
        std::vector<std::uint32_t> bits(lengths.size());
        const std::uint32_t longest =
            single >= 0 ? 0 : *std::max_element(lengths.begin(), lengths.end());
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            bits[i] = lengths[i] != 0 ? lengths[i] : longest + 2;
        }
        if (single >= 0) {
            bits[static_cast<std::size_t>(single)] = 0;
        }
        return bits;
    };
    const std::vector<std::uint32_t> chars = price(plan.charLengths, plan.singleChar);
    std::copy(chars.begin(), chars.end(), costs.chars.begin());
    const std::vector<std::uint32_t> positions = price(plan.positionLengths, plan.singlePosition);
    for (int p = 0; p < kLh5PositionCodes; ++p) {
        costs.positions[static_cast<std::size_t>(p)] =
            positions[static_cast<std::size_t>(p)] + static_cast<std::uint32_t>(std::max(p - 1, 0));
    }
    return costs;
}

void ParseOptimal(std::span<const std::uint8_t> data, const MatchTable& table,
                  std::span<const CostRegion> regions, Weighing weighing,
                  std::vector<LzSymbol>& symbols) {
    if (weighing == Weighing::Full) {
        Parser<true>(data, table, regions, symbols).Run();
    } else {
        Parser<false>(data, table, regions, symbols).Run();
    }
}

} // namespace kovax::lzh
