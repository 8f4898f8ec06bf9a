#include "lzh/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace kovax::lzh {

namespace {

// Chains store a position plus this bias, so that 0 (no position) lies more
// than a window behind every real one and ends a walk like an old position.
constexpr std::uint32_t kBias = MatchFinder::kWindowSlots;
constexpr std::size_t kSlotMask = MatchFinder::kWindowSlots - 1;
constexpr std::size_t kMaxDistance = lh::kMaxEncodeDistance;
constexpr std::size_t kFarKeyBytes = 8;

constexpr std::uint32_t kHashMultiplier32 = 2654435761u;           // Knuth's multiplicative hash
constexpr std::uint64_t kHashMultiplier64 = 0x9E3779B97F4A7C15ull; // the same for 64 bits

// Eight bytes at `p`, the first in the low bits. One load on the machines
// this runs on, where the byte-by-byte helpers of platform/endian.h cost
// the whole writer 2% more instructions.
std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Two bytes at `p` as they lie in memory, for comparing.
std::uint16_t Raw16(const std::uint8_t* p) {
    std::uint16_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The length of the common prefix of `a` and `b`, at most `limit`; eight bytes
// at a time where the byte order lets the lowest set bit of the XOR name the
// first differing byte.
[[gnu::always_inline]] inline std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b,
                                                       std::size_t limit) {
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 8 <= limit) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + length, sizeof x);
            std::memcpy(&y, b + length, sizeof y);
            x ^= y;
            if (x != 0) {
                return length + static_cast<std::size_t>(std::countr_zero(x)) / 8;
            }
            length += 8;
        }
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

// Three bytes at `p`, the first in the low bits.
std::uint64_t Load24(const std::uint8_t* p) {
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16;
}

// Any fixed mapping of the bytes serves as a hash: it only groups candidates,
// and each one is compared byte for byte.
template <int kBits>
std::uint32_t NearHash(std::uint64_t bytes) {
    const auto key = static_cast<std::uint32_t>(bytes & 0xFFFFFF);
    return (key * kHashMultiplier32) >> (32 - kBits);
}

template <int kBits>
std::uint32_t FarHash(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes * kHashMultiplier64) >> (64 - kBits));
}

// Positions are counted from the start of the stream; past this the counts
// are brought down, so that they stay within 32 bits.
constexpr std::size_t kOriginLimit = std::size_t{1} << 31;

void Rebased(ZeroedArray& entries, std::size_t shift) {
    const auto by = static_cast<std::uint32_t>(shift);
    for (std::uint32_t& entry : entries) {
        entry = entry > by ? entry - by : 0;
    }
}

} // namespace

ZeroedArray::ZeroedArray(std::size_t size)
    : entries_(static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t)))), size_(size) {
    if (!entries_) {
        throw std::bad_alloc();
    }
}

MatchFinder::MatchFinder(const SearchEffort& effort) : effort_(effort) {}

void MatchFinder::InsertRange(const std::uint8_t* data, std::size_t from, std::size_t to,
                              std::size_t end) {
    // Where all eight bytes of the far key are there, both chains take each
    // position without a test; the last few go one by one.
    const std::size_t wideTo = end >= kFarKeyBytes ? std::min(to, end - kFarKeyBytes + 1) : from;
    std::uint32_t* const nearHead = near_.head.begin();
    std::uint32_t* const nearPrevious = near_.previous.begin();
    std::uint32_t* const farHead = far_.head.begin();
    std::uint32_t* const farPrevious = far_.previous.begin();
    std::size_t pos = from;
    for (; pos < wideTo; ++pos) {
        const auto stored = static_cast<std::uint32_t>(origin_ + pos + kBias);
        const std::size_t slot = (origin_ + pos) & kSlotMask;
        const std::uint64_t bytes = Load64(data + pos);
        const std::uint32_t nearHash = NearHash<kHashBits>(bytes);
        const std::uint32_t farHash = FarHash<kHashBits>(bytes);
        nearPrevious[slot] = nearHead[nearHash];
        nearHead[nearHash] = stored;
        farPrevious[slot] = farHead[farHash];
        farHead[farHash] = stored;
    }
    for (; pos < to; ++pos) {
        Enter(data, pos, end);
    }
}

inline void MatchFinder::Enter(const std::uint8_t* data, std::size_t pos, std::size_t end) {
    const auto stored = static_cast<std::uint32_t>(origin_ + pos + kBias);
    const std::size_t slot = (origin_ + pos) & kSlotMask;
    if (pos + kFarKeyBytes <= end) {
        const std::uint64_t bytes = Load64(data + pos);
        const std::uint32_t nearHash = NearHash<kHashBits>(bytes);
        near_.previous[slot] = near_.head[nearHash];
        near_.head[nearHash] = stored;
        const std::uint32_t farHash = FarHash<kHashBits>(bytes);
        far_.previous[slot] = far_.head[farHash];
        far_.head[farHash] = stored;
    } else if (pos + lh::kMinMatch <= end) {
        const std::uint32_t nearHash = NearHash<kHashBits>(Load24(data + pos));
        near_.previous[slot] = near_.head[nearHash];
        near_.head[nearHash] = stored;
    }
}

std::size_t MatchFinder::Search(const std::uint8_t* data, std::size_t pos, std::size_t end,
                                std::array<Match, kMaxMatchesPerPosition>& out) {
    const std::size_t limit = std::min<std::size_t>(lh::kMaxMatch, end - pos);
    if (limit < lh::kMinMatch) {
        return 0;
    }
    const std::uint8_t* here = data + pos;
    const std::size_t biased = origin_ + pos + kBias;
    const std::uint32_t* const nearPrevious = near_.previous.begin();
    const std::uint32_t* const farPrevious = far_.previous.begin();
    Match* const matches = out.data();
    std::size_t best = lh::kMinMatch - 1;
    std::size_t found = 0;
    // Only a longer match is news, so the byte that would make it longer and
    // the one before are compared first; they reject most candidates at once.
    const auto consider = [&](std::size_t distance) {
        const std::uint8_t* there = here - distance;
        if (Raw16(there + best - 1) != Raw16(here + best - 1)) {
            return false;
        }
        const std::size_t length = CommonLength(there, here, limit);
        if (length <= best) {
            return false;
        }
        best = length;
        matches[found++] = {static_cast<std::uint16_t>(length),
                            static_cast<std::uint16_t>(distance)};
        return length == limit;
    };

    bool complete = false;
    std::size_t seen = 0;                        // the near walk covered every distance up to this
    const bool wide = pos + kFarKeyBytes <= end; // the eight bytes of the far key are there
    const std::uint64_t bytes = wide ? Load64(here) : Load24(here);
    const std::uint32_t nearHash = NearHash<kHashBits>(bytes);
    std::uint32_t candidate = near_.head[nearHash];
    for (int left = effort_.nearCandidates; left > 0; --left) {
        const std::size_t distance = biased - candidate;
        if (distance > kMaxDistance) {
            seen = kMaxDistance;
            break;
        }
        seen = distance;
        if (consider(distance)) {
            complete = true;
            break;
        }
        candidate = nearPrevious[(candidate - kBias) & kSlotMask];
    }
    // A longer match than the best so far must hold the eight bytes that end
    // one past it, and those are far rarer than its first bytes: in a run or a
    // short period every earlier repeat starts the same, but few end the same.
    const std::size_t key = best + 1 >= kFarKeyBytes ? best + 1 - kFarKeyBytes : 0;
    if (!complete && seen < kMaxDistance && pos + key + kFarKeyBytes <= end) {
        const std::size_t keyBiased = biased + key;
        // An earlier repeat of the key may start the match before the buffer
        // does, at the very start of the stream.
        const std::size_t farthest = std::min(kMaxDistance, pos);
        candidate = far_.head[FarHash<kHashBits>(Load64(here + key))];
        for (int left = effort_.farCandidates; left > 0; --left) {
            const std::size_t distance = keyBiased - candidate;
            if (distance > farthest) {
                break;
            }
            if (distance > seen && consider(distance)) {
                break;
            }
            candidate = farPrevious[(candidate - kBias) & kSlotMask];
        }
    }
    // Enters `pos`, with the hashes already at hand.
    const auto stored = static_cast<std::uint32_t>(biased);
    const std::size_t slot = (origin_ + pos) & kSlotMask;
    near_.previous[slot] = near_.head[nearHash];
    near_.head[nearHash] = stored;
    if (wide) {
        const std::uint32_t farHash = FarHash<kHashBits>(bytes);
        far_.previous[slot] = far_.head[farHash];
        far_.head[farHash] = stored;
    }
    return found;
}

void MatchFinder::Rebase(std::size_t shift) {
    origin_ += shift;
    if (origin_ < kOriginLimit) {
        return;
    }
    const std::size_t down = (origin_ - kWindowSlots) / kWindowSlots * kWindowSlots;
    origin_ -= down;
    for (Chains* chains : {&near_, &far_}) {
        Rebased(chains->head, down);
        Rebased(chains->previous, down);
    }
}

} // namespace kovax::lzh
