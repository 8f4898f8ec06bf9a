#include "lzh/lz_parse.h"

#include <algorithm>
#include <limits>

namespace kovax::lzh {

namespace {

using namespace lh;

// Positions weighed together before a choice is final: long enough that the
// cut rarely matters, short enough to keep the path arrays small.
constexpr std::size_t kSegment = 4096;

constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

// How a position of the segment is reached most cheaply.
struct Step {
    std::uint32_t price = kUnreached; // bits from the segment's start to here
    std::uint16_t length = 0;         // of the last symbol: 1 for a literal, else the match length
    std::uint16_t distance = 0;       // of the last symbol when it is a match
};

// The state of one parse.
class Parser {
public:
    Parser(std::span<const std::uint8_t> data, const MatchTable& table, int niceLength,
           std::span<const CostRegion> regions)
        : data_(data), table_(table), niceLength_(niceLength), regions_(regions),
          steps_(kSegment + kMaxMatch + 1) {}

    std::vector<LzSymbol> Run();

private:
    const SymbolCosts& CostsAt(std::size_t pos);
    void EmitPath(std::size_t start, std::size_t end);
    void EmitMatch(std::size_t length, std::size_t distance);

    std::span<const std::uint8_t> data_;  // the input
    const MatchTable& table_;             // the matches at each position
    int niceLength_;                      // matches this long are taken as they are
    std::span<const CostRegion> regions_; // prices by input range
    std::size_t region_ = 0;              // the region of the last position priced
    std::vector<Step> steps_;             // by offset from the segment's start
    std::vector<LzSymbol> symbols_;       // the result so far
    std::vector<Step> path_;              // scratch for EmitPath
};

const SymbolCosts& Parser::CostsAt(std::size_t pos) {
    while (region_ + 1 < regions_.size() && pos >= regions_[region_].end) {
        ++region_;
    }
    return *regions_[region_].costs;
}

void Parser::EmitMatch(std::size_t length, std::size_t distance) {
    symbols_.push_back({static_cast<std::uint16_t>(kLiteralCodes + length - kMinMatch),
                        static_cast<std::uint16_t>(distance - 1)});
}

// Emits the cheapest way from segment offset 0 to `end`, starting at input `start`.
void Parser::EmitPath(std::size_t start, std::size_t end) {
    path_.clear();
    for (std::size_t at = end; at > 0; at -= steps_[at].length) {
        path_.push_back(steps_[at]);
    }
    std::size_t pos = start;
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
        if (it->length == 1) {
            symbols_.push_back({data_[pos], 0});
        } else {
            EmitMatch(it->length, it->distance);
        }
        pos += it->length;
    }
}

std::vector<LzSymbol> Parser::Run() {
    std::size_t start = table_.start;
    while (start < data_.size()) {
        const std::size_t limit = std::min(data_.size() - start, kSegment);
        // Steps are reset only as far as a symbol reaches: segments end early
        // at every long match, and on repetitive data most of them are short.
        steps_[0] = {0, 0, 0};
        std::size_t reset = 0;            // the last step that has been reset
        std::size_t next = start + limit; // where the next segment starts
        for (std::size_t j = 0; j < limit; ++j) {
            const std::size_t pos = start + j;
            const std::span<const Match> matches = table_.At(pos);
            if (!matches.empty() && matches.back().length >= niceLength_) {
                // A long match: take it, and close the segment in front of it.
                EmitPath(start, j);
                EmitMatch(matches.back().length, matches.back().distance);
                next = pos + matches.back().length;
                break;
            }
            const std::size_t reach = j + (matches.empty() ? 1 : matches.back().length);
            for (; reset < reach; ++reset) {
                steps_[reset + 1] = Step{};
            }
            const SymbolCosts& costs = CostsAt(pos);
            const std::uint32_t base = steps_[j].price;
            const std::uint32_t literal = base + costs.chars[data_[pos]];
            if (literal < steps_[j + 1].price) {
                steps_[j + 1] = {literal, 1, 0};
            }
            std::size_t length = kMinMatch;
            for (const Match& match : matches) {
                const std::uint32_t withPosition =
                    base +
                    costs.positions[static_cast<std::size_t>(PositionClass(match.distance - 1u))];
                for (; length <= match.length; ++length) {
                    const std::uint32_t price =
                        withPosition + costs.chars[kLiteralCodes + length - kMinMatch];
                    if (price < steps_[j + length].price) {
                        steps_[j + length] = {price, static_cast<std::uint16_t>(length),
                                              match.distance};
                    }
                }
            }
            if (j + 1 == limit) {
                EmitPath(start, limit);
            }
        }
        start = next;
    }
    return std::move(symbols_);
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

std::vector<LzSymbol> ParseOptimal(std::span<const std::uint8_t> data, const MatchTable& table,
                                   int niceLength, std::span<const CostRegion> regions) {
    return Parser(data, table, niceLength, regions).Run();
}

} // namespace kovax::lzh
