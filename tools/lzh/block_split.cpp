#include "lzh/block_split.h"

#include <algorithm>
#include <limits>

namespace kovax::lzh {

namespace {

// Candidate block ends lie on multiples of this many symbols.
constexpr std::size_t kGrain = 512;
// Points tried across a range before the search narrows down.
constexpr std::size_t kCoarsePoints = 16;

// Histograms of the symbols before each grain point, so that the histogram of
// any range of grains is one subtraction.
class Splitter {
public:
    explicit Splitter(std::span<const LzSymbol> symbols);

    std::vector<std::size_t> Run();

private:
    std::size_t SymbolAt(std::size_t point) const {
        return std::min(point * kGrain, symbols_.size());
    }
    std::uint64_t Cost(std::size_t from, std::size_t to); // grain points
    void Split(std::size_t from, std::size_t to);

    std::span<const LzSymbol> symbols_;  // the parse
    std::size_t points_ = 0;             // grain points, the last one at the end
    std::vector<BlockHistogram> prefix_; // by grain point: histogram of what lies before
    std::vector<std::size_t> ends_;      // chosen block ends, as grain points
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

std::uint64_t Splitter::Cost(std::size_t from, std::size_t to) {
    BlockHistogram range;
    for (std::size_t c = 0; c < range.chars.size(); ++c) {
        range.chars[c] = prefix_[to].chars[c] - prefix_[from].chars[c];
    }
    for (std::size_t p = 0; p < range.positions.size(); ++p) {
        range.positions[p] = prefix_[to].positions[p] - prefix_[from].positions[p];
    }
    return PlanBlock(range).bits;
}

// Splits [from, to) in two where that saves the most, and so on in each half.
void Splitter::Split(std::size_t from, std::size_t to) {
    const bool tooLong = SymbolAt(to) - SymbolAt(from) > kMaxBlockSymbols;
    if (to - from < 2) {
        ends_.push_back(to);
        return;
    }
    const std::uint64_t whole = Cost(from, to);
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    std::size_t bestPoint = from + 1;
    auto tryPoint = [&](std::size_t point) {
        const std::uint64_t cost = Cost(from, point) + Cost(point, to);
        if (cost < best) {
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
    if (!tooLong && best >= whole) {
        ends_.push_back(to);
        return;
    }
    Split(from, bestPoint);
    Split(bestPoint, to);
}

std::vector<std::size_t> Splitter::Run() {
    if (points_ > 0) {
        Split(0, points_);
    }
    std::vector<std::size_t> ends;
    for (std::size_t point : ends_) {
        ends.push_back(SymbolAt(point));
    }
    return ends;
}

} // namespace

std::vector<std::size_t> SplitBlocks(std::span<const LzSymbol> symbols) {
    return Splitter(symbols).Run();
}

} // namespace kovax::lzh
