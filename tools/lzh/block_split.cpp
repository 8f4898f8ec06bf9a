#include "lzh/block_split.h"

#include "lzh/block_estimate.h"

#include <algorithm>
#include <limits>

namespace kovax::lzh {

namespace {

// Block ends are first looked for on multiples of this many symbols, then
// moved to the best symbol nearby: register dumps change their statistics
// from one register's stream to the next, at a point the grain rarely hits.
constexpr std::size_t kGrain = 512;
// Points tried across a range before the search narrows down.
constexpr std::size_t kCoarsePoints = 16;

class Splitter {
public:
    explicit Splitter(std::span<const LzSymbol> symbols);

    std::vector<std::size_t> Run();

private:
    std::size_t SymbolAt(std::size_t point) const {
        return std::min(point * kGrain, symbols_.size());
    }
    std::uint64_t Estimate(std::size_t from, std::size_t to);         // grain points
    std::uint64_t Exact(std::size_t from, std::size_t to);            // grain points
    std::uint64_t ExactRange(std::size_t from, std::size_t to) const; // symbols
    void Split(std::size_t from, std::size_t to);
    std::size_t Refine(std::size_t before, std::size_t end, std::size_t after);
    void RangeEstimate(std::size_t from, std::size_t to, BlockEstimate& estimate) const;

    std::span<const LzSymbol> symbols_;  // the parse
    std::size_t points_ = 0;             // grain points, the last one at the end
    std::vector<BlockHistogram> prefix_; // by grain point: the counts of what lies before
    std::vector<std::size_t> ends_;      // chosen block ends, as grain points
    BlockEstimate left_;                 // scratch for the estimates
    BlockEstimate right_;                // scratch for the estimates
};

Splitter::Splitter(std::span<const LzSymbol> symbols)
    : symbols_(symbols), points_((symbols.size() + kGrain - 1) / kGrain) {
    prefix_.resize(points_ + 1);
    BlockHistogram running;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i % kGrain == 0) {
            prefix_[i / kGrain] = running;
        }
        running.Add(symbols[i]);
    }
    prefix_[points_] = running;
}

// The estimate of the symbols [from, to): the grains they span, less and
// plus the symbols at either end.
void Splitter::RangeEstimate(std::size_t from, std::size_t to, BlockEstimate& estimate) const {
    const std::size_t fromPoint = from / kGrain;
    const std::size_t toPoint = to / kGrain;
    estimate.Assign(prefix_[fromPoint], prefix_[toPoint]);
    for (std::size_t i = toPoint * kGrain; i < to; ++i) {
        estimate.Add(symbols_[i]);
    }
    for (std::size_t i = fromPoint * kGrain; i < from; ++i) {
        estimate.Remove(symbols_[i]);
    }
}

std::uint64_t Splitter::Estimate(std::size_t from, std::size_t to) {
    left_.Assign(prefix_[from], prefix_[to]);
    return left_.Bits();
}

std::uint64_t Splitter::Exact(std::size_t from, std::size_t to) {
    return ExactRange(SymbolAt(from), SymbolAt(to));
}

// The size of the symbols [from, to) as one block under their own codes: the
// grains they span, less and plus the symbols at either end.
std::uint64_t Splitter::ExactRange(std::size_t from, std::size_t to) const {
    const std::size_t fromPoint = from / kGrain;
    const std::size_t toPoint = to / kGrain;
    BlockHistogram range;
    for (std::size_t c = 0; c < range.chars.size(); ++c) {
        range.chars[c] = prefix_[toPoint].chars[c] - prefix_[fromPoint].chars[c];
    }
    for (std::size_t p = 0; p < range.positions.size(); ++p) {
        range.positions[p] = prefix_[toPoint].positions[p] - prefix_[fromPoint].positions[p];
    }
    for (std::size_t i = toPoint * kGrain; i < to; ++i) {
        range.Add(symbols_[i]);
    }
    for (std::size_t i = fromPoint * kGrain; i < from; ++i) {
        range.Remove(symbols_[i]);
    }
    return BlockBits(range);
}

// Splits [from, to) in two where the estimate says that saves the most, and
// so on in each half, as long as the real codes agree that it saves.
void Splitter::Split(std::size_t from, std::size_t to) {
    const bool tooLong = SymbolAt(to) - SymbolAt(from) > kMaxBlockSymbols;
    if (to - from < 2) {
        ends_.push_back(to);
        return;
    }
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    std::size_t bestPoint = from + 1;
    // On a tie the point nearer the middle wins: a range too long for one
    // block is then cut into as few as it takes.
    const std::size_t middle = from + (to - from) / 2;
    const auto offCentre = [middle](std::size_t point) {
        return point > middle ? point - middle : middle - point;
    };
    auto tryPoint = [&](std::size_t point) {
        const std::uint64_t cost = Estimate(from, point) + Estimate(point, to);
        if (cost < best || (cost == best && offCentre(point) < offCentre(bestPoint))) {
            best = cost;
            bestPoint = point;
        }
    };
    // A coarse pass over the range, then every point around the best one.
    const std::size_t step = std::max<std::size_t>(1, (to - from) / kCoarsePoints);
    for (std::size_t point = from + step; point < to; point += step) {
        tryPoint(point);
    }
    const std::size_t centre = bestPoint;
    for (std::size_t point = centre > from + step ? centre - step + 1 : from + 1;
         point < std::min(to, centre + step); ++point) {
        if (point != centre) {
            tryPoint(point);
        }
    }
    if (!tooLong && Exact(from, bestPoint) + Exact(bestPoint, to) >= Exact(from, to)) {
        ends_.push_back(to);
        return;
    }
    Split(from, bestPoint);
    Split(bestPoint, to);
}

// The best end for the block [before, end) that [end, after) follows, within
// a grain of `end`; both keep at least one symbol and at most a block's worth.
std::size_t Splitter::Refine(std::size_t before, std::size_t end, std::size_t after) {
    const std::size_t lowest = std::max({before + 1, end > kGrain ? end - kGrain : 0,
                                         after > kMaxBlockSymbols ? after - kMaxBlockSymbols : 0});
    const std::size_t highest = std::min({after - 1, end + kGrain, before + kMaxBlockSymbols});
    if (lowest >= highest) {
        return end;
    }
    RangeEstimate(before, lowest, left_);
    RangeEstimate(lowest, after, right_);
    std::uint64_t best = left_.Bits() + right_.Bits();
    std::size_t bestEnd = lowest;
    for (std::size_t at = lowest; at < highest; ++at) {
        left_.Add(symbols_[at]);
        right_.Remove(symbols_[at]);
        const std::uint64_t cost = left_.Bits() + right_.Bits();
        if (cost < best) {
            best = cost;
            bestEnd = at + 1;
        }
    }
    return bestEnd;
}

std::vector<std::size_t> Splitter::Run() {
    if (points_ > 0) {
        Split(0, points_);
    }
    std::vector<std::size_t> ends;
    for (std::size_t point : ends_) {
        ends.push_back(SymbolAt(point));
    }
    // Moving an end can leave a block shorter than a grain, which the grain's
    // search never weighed: where it is better off joined to its neighbour,
    // the end goes.
    std::vector<std::size_t> kept;
    for (std::size_t b = 0; b + 1 < ends.size(); ++b) {
        const std::size_t before = kept.empty() ? 0 : kept.back();
        const std::size_t end = Refine(before, ends[b], ends[b + 1]);
        const bool fits = ends[b + 1] - before <= kMaxBlockSymbols;
        const bool small = end - before < kGrain || ends[b + 1] - end < kGrain;
        if (!fits || !small ||
            ExactRange(before, end) + ExactRange(end, ends[b + 1]) <
                ExactRange(before, ends[b + 1])) {
            kept.push_back(end);
        }
    }
    if (!ends.empty()) {
        kept.push_back(ends.back());
    }
    return kept;
}

} // namespace

std::vector<std::size_t> SplitBlocks(std::span<const LzSymbol> symbols) {
    return Splitter(symbols).Run();
}

} // namespace kovax::lzh
