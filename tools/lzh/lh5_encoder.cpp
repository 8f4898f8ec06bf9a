#include "lzh/lh5_encoder.h"

#include "lzh/block_split.h"

#include <algorithm>
#include <cstring>

namespace kovax::lzh {

namespace {

// Bytes parsed together: the matches of a chunk are kept for all its passes.
constexpr std::size_t kChunk = std::size_t{1} << 17;
// Bytes after a chunk that its matches may run into.
constexpr std::size_t kLookahead = lh::kMaxMatch;
// Bytes before the next one to parse that matches may still reach.
constexpr std::size_t kHistory = lh::kMaxEncodeDistance;
constexpr TakeRule kTakeRule;

constexpr std::size_t kBufferSize =
    kHistory + MatchFinder::kWindowSlots + kChunk + kLookahead; // bytes

} // namespace

Lh5Encoder::Lh5Encoder(ByteSink& out) : out_(out) {
    // The waiting block and one symbol for each byte of a chunk at the most:
    // room for them once, rather than a doubling past it.
    symbols_.reserve(kMaxBlockSymbols + kChunk + kLookahead);
}

void Lh5Encoder::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (buffer_.size() < kBufferSize && buffer_.size() - filled_ < bytes.size()) {
            // Grown as the bytes come, so that a small input costs little.
            buffer_.resize(
                std::min(kBufferSize, std::max(filled_ + bytes.size(), 2 * buffer_.size())));
        }
        const std::size_t room = buffer_.size() - filled_;
        const std::size_t take = std::min(room, bytes.size());
        std::memcpy(buffer_.data() + filled_, bytes.data(), take);
        filled_ += take;
        bytes = bytes.subspan(take);
        while (filled_ - next_ >= kChunk + kLookahead) {
            EncodeChunk(next_ + kChunk);
        }
        DropHistory();
    }
}

void Lh5Encoder::Finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    while (next_ < filled_) {
        EncodeChunk(std::min(filled_, next_ + kChunk));
    }
    WriteBlocks(true);
    bits_.PadToByte();
    if (filled_ > 0) {
        // jlha stops short of the last symbols when the stream ends within
        // the byte it reads ahead; one byte more costs the other readers nothing.
        bits_.Complete().push_back(0);
    }
    out_.Put(bits_.Complete());
    bits_.Complete().clear();
}

// Moves the bytes that matches may still reach to the front of the buffer.
void Lh5Encoder::DropHistory() {
    if (next_ < kHistory + MatchFinder::kWindowSlots) {
        return;
    }
    const std::size_t shift = next_ - kHistory;
    std::memmove(buffer_.data(), buffer_.data() + shift, filled_ - shift);
    filled_ -= shift;
    next_ -= shift;
    finder_.Rebase(shift);
}

std::vector<BlockPlan> Lh5Encoder::PlanBlocks(const std::vector<std::size_t>& ends,
                                              Lengths lengths) const {
    std::vector<BlockPlan> plans;
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        BlockHistogram histogram;
        for (std::size_t i = begin; i < end; ++i) {
            histogram.Add(symbols_[i]);
        }
        plans.push_back(PlanBlock(histogram, lengths));
        begin = end;
    }
    return plans;
}

// Parses the chunk again, each block's bytes priced with the codes it got.
void Lh5Encoder::Reparse(const std::vector<std::size_t>& ends) {
    const std::vector<BlockPlan> plans = PlanBlocks(ends, Lengths::Huffman);
    costs_.clear();
    regions_.clear();
    costs_.reserve(plans.size());
    std::size_t symbol = waiting_;
    std::size_t byteEnd = table_.start;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        if (ends[b] <= waiting_) {
            continue;
        }
        for (; symbol < ends[b]; ++symbol) {
            byteEnd += SymbolLength(symbols_[symbol]);
        }
        costs_.push_back(CostsFromPlan(plans[b]));
        regions_.push_back({byteEnd, &costs_.back()});
    }
    symbols_.resize(waiting_);
    ParseOptimal(std::span<const std::uint8_t>(buffer_.data(), filled_), table_, regions_,
                 Weighing::Full, symbols_);
}

void Lh5Encoder::EncodeChunk(std::size_t stop) {
    const std::span<const std::uint8_t> data(buffer_.data(), filled_);
    CollectMatches(finder_, data, next_, stop, kTakeRule, table_);
    // The first parse only has to tell where the blocks end and what their
    // codes are like; the second one, under those codes, is the one written.
    costs_.assign(1, waiting_ > 0 ? CostsFromPlan(waitingPlan_) : InitialCosts());
    regions_.assign(1, {table_.end, &costs_[0]});
    symbols_.resize(waiting_);
    ParseOptimal(data, table_, regions_, Weighing::Rough, symbols_);
    Reparse(SplitBlocks(symbols_));
    next_ = table_.end;
    WriteBlocks(false);
}

// Writes the blocks of symbols_; the last one waits unless `last`.
void Lh5Encoder::WriteBlocks(bool last) {
    if (symbols_.empty()) {
        return;
    }
    const std::vector<std::size_t> ends = SplitBlocks(symbols_);
    const std::vector<BlockPlan> plans = PlanBlocks(ends, Lengths::TableAware);
    const std::size_t written = last ? ends.size() : ends.size() - 1;
    std::size_t begin = 0;
    for (std::size_t b = 0; b < written; ++b) {
        WriteBlock(bits_, std::span<const LzSymbol>(symbols_).subspan(begin, ends[b] - begin),
                   plans[b]);
        begin = ends[b];
    }
    symbols_.erase(symbols_.begin(), symbols_.begin() + static_cast<std::ptrdiff_t>(begin));
    waiting_ = symbols_.size();
    if (!last) {
        waitingPlan_ = plans.back();
    }
    out_.Put(bits_.Complete());
    bits_.Complete().clear();
}

std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data) {
    VectorSink sink;
    Lh5Encoder encoder(sink);
    encoder.Write(data);
    encoder.Finish();
    return sink.Take();
}

} // namespace kovax::lzh
