#include "lzh/match_finder.h"

#include "lzh/lh_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kovax::lzh {

namespace {

constexpr int kHashBits = 15;
constexpr std::uint32_t kHashMultiplier = 2654435761u; // Knuth's multiplicative hash
constexpr std::int32_t kNone = -1;                     // end of a chain

// The length of the common prefix of `a` and `b`, at most `limit`; eight bytes
// at a time, the first differing byte found from the lowest set bit of the XOR.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 8 <= limit) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) {
                return length + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            }
            length += 8;
        }
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

// Hash chains over the input: for each three-byte prefix the positions that
// start with it, newest first.
class Chains {
public:
    Chains(std::span<const std::uint8_t> data)
        : data_(data), head_(std::size_t{1} << kHashBits, kNone), previous_(data.size(), kNone) {}

    // Enters `pos` and gives the position entered before it with the same hash.
    std::int32_t Enter(std::size_t pos) {
        if (pos + lh::kMinMatch > data_.size()) {
            return kNone;
        }
        const std::uint32_t key = static_cast<std::uint32_t>(data_[pos]) |
                                  static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
                                  static_cast<std::uint32_t>(data_[pos + 2]) << 16;
        const std::uint32_t hash = (key * kHashMultiplier) >> (32 - kHashBits);
        const std::int32_t before = head_[hash];
        previous_[pos] = before;
        head_[hash] = static_cast<std::int32_t>(pos);
        return before;
    }

    std::int32_t Previous(std::int32_t pos) const {
        return previous_[static_cast<std::size_t>(pos)];
    }

private:
    std::span<const std::uint8_t> data_; // the input
    std::vector<std::int32_t> head_;     // by hash: the newest position, kNone for none
    std::vector<std::int32_t> previous_; // by position: the one before it with the same hash
};

} // namespace

MatchTable FindMatches(std::span<const std::uint8_t> data, std::size_t start,
                       const MatchEffort& effort) {
    MatchTable table;
    table.start = start;
    table.first.assign(data.size() + 1, 0);
    Chains chains(data);
    for (std::size_t pos = 0; pos < start; ++pos) {
        chains.Enter(pos);
    }
    std::size_t pos = start;
    while (pos < data.size()) {
        table.first[pos] = static_cast<std::uint32_t>(table.matches.size());
        const std::size_t limit = std::min<std::size_t>(lh::kMaxMatch, data.size() - pos);
        const std::uint8_t* here = data.data() + pos;
        std::size_t best = lh::kMinMatch - 1;
        std::int32_t candidate = chains.Enter(pos);
        for (int chain = effort.maxChain; candidate != kNone && chain > 0; --chain) {
            const std::size_t distance = pos - static_cast<std::size_t>(candidate);
            if (distance > static_cast<std::size_t>(lh::kMaxEncodeDistance)) {
                break;
            }
            const std::uint8_t* there = data.data() + candidate;
            // Only a longer match is news: the byte that would make it longer decides first.
            if (there[best] == here[best]) {
                const std::size_t length = CommonLength(there, here, limit);
                if (length > best) {
                    best = length;
                    table.matches.push_back(
                        {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
                    if (length == limit) {
                        break;
                    }
                }
            }
            candidate = chains.Previous(candidate);
        }
        ++pos;
        if (best >= static_cast<std::size_t>(effort.niceLength)) {
            // The parser takes this match whole; what it covers needs no search.
            const std::size_t end = pos - 1 + best;
            for (; pos < end; ++pos) {
                table.first[pos] = static_cast<std::uint32_t>(table.matches.size());
                chains.Enter(pos);
            }
        }
    }
    table.first[data.size()] = static_cast<std::uint32_t>(table.matches.size());
    return table;
}

} // namespace kovax::lzh
