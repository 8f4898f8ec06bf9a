#include "lzh/block_split.h"

#include "lzh/block_estimate.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kovax::lzh {

namespace {

// Block ends are first looked for on multiples of a grain of symbols, then
// moved to the best symbol nearby: register dumps change their statistics
// from one register's stream to the next, at a point the grain rarely hits.
// The grain is the finest that keeps the prefix counts to this many points,
// and at least kMinGrain symbols: a short song's block ends then fall within
// a few frames of registers, as a long one's do within its 256 points. Below
// kFineFrom symbols the grain stays kCoarseGrain: there the exact sizes of
// the finer points cost more than half the whole packing, for a byte or two.
constexpr std::size_t kMaxPoints = 256;
constexpr std::size_t kMinGrain = 64;
constexpr std::size_t kCoarseGrain = 256;
constexpr std::size_t kFineFrom = 2048;
// Points tried across a range before the search narrows down.
constexpr std::size_t kCoarsePoints = 16;
// Runs of this many equal matches (one length, one position class) are tried
// as blocks of their own: in the one-symbol forms of the tables their codes
// take no bits at all. A song holds such runs where a pattern repeats
// unchanged for a while.
constexpr std::size_t kShortestRun = 4;
// A run is weighed exactly when what its leaving saves the entropy of the
// block's codes (in bits) is more than this; a run inside a block cuts it in
// two, which costs the tables of one more block. Tuned on YM register dumps:
// lower, the exact weighing costs more than it finds.
constexpr std::uint64_t kRunSavingAtAnEnd = 0;
constexpr std::uint64_t kRunSavingInside = std::uint64_t{60} << kEstimateFractionBits;

class Splitter {
public:
    explicit Splitter(std::span<const LzSymbol> symbols);

    std::vector<std::size_t> Run();

private:
    std::size_t SymbolAt(std::size_t point) const {
        return std::min(point * grain_, symbols_.size());
    }
    std::uint64_t Estimate(std::size_t from, std::size_t to);         // grain points
    std::uint64_t Exact(std::size_t from, std::size_t to);            // grain points
    std::uint64_t ExactRange(std::size_t from, std::size_t to) const; // symbols
    BlockHistogram RangeHistogram(std::size_t from, std::size_t to) const;
    // `whole` is the exact size of [from, to) as one block (grain points).
    void Split(std::size_t from, std::size_t to, std::uint64_t whole);
    std::size_t Refine(std::size_t before, std::size_t end, std::size_t after);
    void RangeEstimate(std::size_t from, std::size_t to, BlockEstimate& estimate) const;
    std::vector<std::size_t> IsolateRuns(const std::vector<std::size_t>& ends) const;
    static void JoinBlocks(std::vector<std::size_t>& ends, const Splitter& splitter);

    std::span<const LzSymbol> symbols_;  // the parse
    std::size_t grain_ = 0;              // symbols from one grain point to the next
    std::size_t points_ = 0;             // grain points, the last one at the end
    std::vector<BlockHistogram> prefix_; // by grain point: the counts of what lies before
    std::vector<std::size_t> ends_;      // chosen block ends, as grain points
    BlockEstimate left_;                 // scratch for the estimates
    BlockEstimate right_;                // scratch for the estimates
};

Splitter::Splitter(std::span<const LzSymbol> symbols)
    : symbols_(symbols),
      grain_(symbols.size() < kFineFrom
                 ? kCoarseGrain
                 : std::max(kMinGrain, (symbols.size() + kMaxPoints - 1) / kMaxPoints)),
      points_((symbols.size() + grain_ - 1) / grain_) {
    prefix_.resize(points_ + 1);
    BlockHistogram running;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i % grain_ == 0) {
            prefix_[i / grain_] = running;
        }
        running.Add(symbols[i]);
    }
    prefix_[points_] = running;
}

// The estimate of the symbols [from, to): the grains they span, less and
// plus the symbols at either end.
void Splitter::RangeEstimate(std::size_t from, std::size_t to, BlockEstimate& estimate) const {
    const std::size_t fromPoint = from / grain_;
    const std::size_t toPoint = to / grain_;
    estimate.Assign(prefix_[fromPoint], prefix_[toPoint]);
    for (std::size_t i = toPoint * grain_; i < to; ++i) {
        estimate.Add(symbols_[i]);
    }
    for (std::size_t i = fromPoint * grain_; i < from; ++i) {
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
BlockHistogram Splitter::RangeHistogram(std::size_t from, std::size_t to) const {
    const std::size_t fromPoint = from / grain_;
    const std::size_t toPoint = to / grain_;
    BlockHistogram range;
    for (std::size_t c = 0; c < range.chars.size(); ++c) {
        range.chars[c] = prefix_[toPoint].chars[c] - prefix_[fromPoint].chars[c];
    }
    for (std::size_t p = 0; p < range.positions.size(); ++p) {
        range.positions[p] = prefix_[toPoint].positions[p] - prefix_[fromPoint].positions[p];
    }
    for (std::size_t i = toPoint * grain_; i < to; ++i) {
        range.Add(symbols_[i]);
    }
    for (std::size_t i = fromPoint * grain_; i < from; ++i) {
        range.Remove(symbols_[i]);
    }
    return range;
}

std::uint64_t Splitter::ExactRange(std::size_t from, std::size_t to) const {
    return BlockBits(RangeHistogram(from, to));
}

// Splits [from, to) in two where the estimate says that saves the most, and
// so on in each half, as long as the real codes agree that it saves.
void Splitter::Split(std::size_t from, std::size_t to, std::uint64_t whole) {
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
    const std::uint64_t left = Exact(from, bestPoint);
    const std::uint64_t right = Exact(bestPoint, to);
    if (!tooLong && left + right >= whole) {
        ends_.push_back(to);
        return;
    }
    Split(from, bestPoint, left);
    Split(bestPoint, to, right);
}

// The best end for the block [before, end) that [end, after) follows, within
// a grain of `end`; both keep at least one symbol and at most a block's worth.
std::size_t Splitter::Refine(std::size_t before, std::size_t end, std::size_t after) {
    const std::size_t lowest = std::max({before + 1, end > grain_ ? end - grain_ : 0,
                                         after > kMaxBlockSymbols ? after - kMaxBlockSymbols : 0});
    const std::size_t highest = std::min({after - 1, end + grain_, before + kMaxBlockSymbols});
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
        Split(0, points_, Exact(0, points_));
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
        const bool small = end - before < grain_ || ends[b + 1] - end < grain_;
        if (!fits || !small ||
            ExactRange(before, end) + ExactRange(end, ends[b + 1]) <
                ExactRange(before, ends[b + 1])) {
            kept.push_back(end);
        }
    }
    if (!ends.empty()) {
        kept.push_back(ends.back());
    }
    std::vector<std::size_t> isolated = IsolateRuns(kept);
    JoinBlocks(isolated, *this);
    return isolated;
}

// The exact size of a block of `count` times the match `symbol`: its tables in
// the one-symbol forms, and the position bits below the class's top bit.
std::uint64_t RunBlockBits(const LzSymbol& symbol, std::size_t count) {
    const int positionClass = lh::PositionClass(symbol.position);
    return lh::kBlockSizeBits + 2 * lh::kTCountBits + 2 * lh::kCCountBits +
           2 * lh::kLh5.positionCountBits +
           count * static_cast<std::uint64_t>(std::max(positionClass - 1, 0));
}

// Gives each run of kShortestRun or more equal matches a block of its own
// where the exact sizes say that pays. Only runs whose codes the block's
// counts say may pay for the tables of a block of their own are weighed
// exactly: what the block's codes lose when the run leaves them.
std::vector<std::size_t> Splitter::IsolateRuns(const std::vector<std::size_t>& ends) const {
    const auto key = [this](std::size_t i) {
        const LzSymbol& symbol = symbols_[i];
        return std::uint32_t{symbol.code} << 4 |
               static_cast<std::uint32_t>(lh::PositionClass(symbol.position));
    };
    std::vector<std::size_t> result;
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        // The block [begin, end) so far, and what it costs.
        const BlockHistogram whole = RangeHistogram(begin, end);
        std::uint64_t rest = BlockBits(whole);
        std::uint64_t matches = 0;
        for (std::uint32_t n : whole.positions) {
            matches += n;
        }
        const std::size_t begin0 = begin; // where the block began
        for (std::size_t run = begin; run < end;) {
            std::size_t after = run + 1;
            if (symbols_[run].code >= lh::kLiteralCodes) {
                while (after < end && key(after) == key(run)) {
                    ++after;
                }
            }
            if (after - run < kShortestRun || (run == begin && after == end)) {
                run = after;
                continue;
            }
            // What the entropy of the block's codes loses when the run leaves:
            // n log n of the totals and of the run's C code and position class.
            const LzSymbol& symbol = symbols_[run];
            const std::uint64_t r = after - run;
            const std::uint64_t c = whole.chars[symbol.code];
            const std::uint64_t p =
                whole.positions[static_cast<std::size_t>(lh::PositionClass(symbol.position))];
            const std::uint64_t n = end - begin0;
            const std::uint64_t gain = NLog2(n) + NLog2(c - r) + NLog2(matches) + NLog2(p - r);
            const std::uint64_t loss = NLog2(n - r) + NLog2(c) + NLog2(matches - r) + NLog2(p);
            const std::uint64_t tables =
                run > begin && after < end ? kRunSavingInside : kRunSavingAtAnEnd;
            if (gain > loss + tables) {
                const std::uint64_t tail = after < end ? ExactRange(after, end) : 0;
                const std::uint64_t exact = (run > begin ? ExactRange(begin, run) : 0) +
                                            RunBlockBits(symbol, after - run) + tail;
                if (exact < rest) {
                    if (run > begin) {
                        result.push_back(run);
                    }
                    result.push_back(after);
                    begin = after;
                    rest = tail;
                }
            }
            run = after;
        }
        if (begin < end) {
            result.push_back(end);
        }
        begin = end;
    }
    return result;
}

// Joins neighbouring blocks where one block costs less than the two, from
// the front: a joined block is weighed against the next one in turn.
void Splitter::JoinBlocks(std::vector<std::size_t>& ends, const Splitter& splitter) {
    if (ends.size() < 2) {
        return;
    }
    std::vector<std::size_t> joined{ends[0]};
    std::size_t begin = 0;                                // of the last kept block
    std::uint64_t last = splitter.ExactRange(0, ends[0]); // its size
    for (std::size_t b = 1; b < ends.size(); ++b) {
        const std::uint64_t next = splitter.ExactRange(ends[b - 1], ends[b]);
        if (ends[b] - begin <= kMaxBlockSymbols) {
            const std::uint64_t both = splitter.ExactRange(begin, ends[b]);
            if (both <= last + next) {
                joined.back() = ends[b];
                last = both;
                continue;
            }
        }
        begin = ends[b - 1];
        joined.push_back(ends[b]);
        last = next;
    }
    ends = std::move(joined);
}

} // namespace

std::vector<std::size_t> SplitBlocks(std::span<const LzSymbol> symbols) {
    return Splitter(symbols).Run();
}

} // namespace kovax::lzh
