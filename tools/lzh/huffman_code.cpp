#include "lzh/huffman_code.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kovax::lzh {

namespace {

constexpr int kLongestLength = 16;             // bits: the longest code any caller asks for
constexpr int kSymbolBits = 16;                // a leaf key holds its symbol in the low bits
constexpr std::size_t kSmallFrequencies = 256; // frequencies below this are placed by counting
constexpr std::size_t kCountingFrom = 64;      // used symbols from which counting pays
constexpr std::size_t kMaxNodes = 2 * kMaxCodeSymbols - 1;

// How many leaves a Huffman tree over `weights` (sorted, rising) has on each
// level, the levels below `maxLength` folded up to it. The tree is built with
// the two-queue method: leaves and merged nodes are both taken in order of
// weight, a leaf first on equal weight, which keeps the tree shallow.
std::array<std::uint32_t, kLongestLength + 1> LeavesPerLevel(std::span<const std::uint64_t> weights,
                                                             int maxLength) {
    const std::size_t n = weights.size();
    std::array<std::uint64_t, kMaxNodes> weight;
    std::array<std::uint16_t, kMaxNodes> parent;
    std::copy(weights.begin(), weights.end(), weight.begin());
    std::size_t nextLeaf = 0;
    std::size_t nextNode = n; // merged nodes are stored from n on, in order of creation
    const auto takeSmallest = [&](std::size_t created) {
        if (nextLeaf < n && (nextNode >= created || weight[nextLeaf] <= weight[nextNode])) {
            return nextLeaf++;
        }
        return nextNode++;
    };
    for (std::size_t created = n; created < 2 * n - 1; ++created) {
        const std::size_t a = takeSmallest(created);
        const std::size_t b = takeSmallest(created);
        weight[created] = weight[a] + weight[b];
        parent[a] = static_cast<std::uint16_t>(created);
        parent[b] = static_cast<std::uint16_t>(created);
    }
    // The root is created last; each node lies one level below its parent,
    // which was created after it. Depths reuse the weights' room.
    std::array<std::uint32_t, kLongestLength + 1> count{};
    std::array<std::uint8_t, kMaxNodes> depth;
    depth[2 * n - 2] = 0;
    for (std::size_t i = 2 * n - 2; i-- > 0;) {
        depth[i] = static_cast<std::uint8_t>(std::min(depth[parent[i]] + 1, 255));
        if (i < n) {
            ++count[std::min<std::size_t>(depth[i], static_cast<std::size_t>(maxLength))];
        }
    }
    return count;
}

} // namespace

void BuildCodeLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                      std::span<std::uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), 0);
    // The used symbols by rising frequency and, on equal frequency, by symbol.
    // Most frequencies of a block are small: those are placed by counting,
    // the few large ones sorted as frequency and symbol in one key.
    std::array<std::uint16_t, kSmallFrequencies + 1> starts{};
    std::array<std::uint64_t, kMaxCodeSymbols> large;
    std::size_t n = 0;
    std::size_t largeCount = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const std::uint32_t frequency = frequencies[symbol];
        if (frequency == 0) {
            continue;
        }
        ++n;
        if (frequency < kSmallFrequencies) {
            ++starts[frequency + 1];
        } else {
            large[largeCount++] = std::uint64_t{frequency} << kSymbolBits | symbol;
        }
    }
    if (n == 0) {
        return;
    }
    std::array<std::uint16_t, kMaxCodeSymbols> symbols; // the leaves in order
    std::array<std::uint64_t, kMaxCodeSymbols> weights; // their frequencies
    if (n == 1) {
        for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
            if (frequencies[symbol] != 0) {
                lengths[symbol] = 1;
            }
        }
        return;
    }
    if (n < kCountingFrom) {
        // A few symbols (the T and P codes, a short block): sorted as keys.
        largeCount = 0;
        for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
            if (frequencies[symbol] != 0) {
                large[largeCount++] = std::uint64_t{frequencies[symbol]} << kSymbolBits | symbol;
            }
        }
    } else {
        for (std::size_t f = 1; f <= kSmallFrequencies; ++f) {
            starts[f] = static_cast<std::uint16_t>(starts[f] + starts[f - 1]);
        }
        for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
            const std::uint32_t frequency = frequencies[symbol];
            if (frequency != 0 && frequency < kSmallFrequencies) {
                const std::size_t at = starts[frequency]++;
                symbols[at] = static_cast<std::uint16_t>(symbol);
                weights[at] = frequency;
            }
        }
    }
    std::sort(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(largeCount));
    for (std::size_t k = 0, at = n - largeCount; k < largeCount; ++k, ++at) {
        symbols[at] = static_cast<std::uint16_t>(large[k] & 0xFFFF);
        weights[at] = large[k] >> kSymbolBits;
    }
    std::array<std::uint32_t, kLongestLength + 1> count =
        LeavesPerLevel(std::span<const std::uint64_t>(weights.data(), n), maxLength);

    // Folding overfills the code space: each round takes one leaf off the
    // deepest level and splits the deepest shallower leaf into two, which frees
    // exactly one code of the deepest length, until the space is exactly full.
    std::uint64_t used = 0;
    for (int length = 1; length <= maxLength; ++length) {
        used += static_cast<std::uint64_t>(count[static_cast<std::size_t>(length)])
                << (maxLength - length);
    }
    const std::uint64_t full = std::uint64_t{1} << maxLength;
    while (used > full) {
        --count[static_cast<std::size_t>(maxLength)];
        for (int length = maxLength - 1; length > 0; --length) {
            if (count[static_cast<std::size_t>(length)] != 0) {
                --count[static_cast<std::size_t>(length)];
                count[static_cast<std::size_t>(length) + 1] += 2;
                break;
            }
        }
        --used;
    }

    // The most frequent symbols take the shortest lengths.
    std::size_t next = n;
    for (int length = 1; length <= maxLength; ++length) {
        for (std::uint32_t k = 0; k < count[static_cast<std::size_t>(length)]; ++k) {
            lengths[symbols[--next]] = static_cast<std::uint8_t>(length);
        }
    }
}

std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint32_t> frequencies,
                                           int maxLength) {
    std::vector<std::uint8_t> lengths(frequencies.size(), 0);
    BuildCodeLengths(frequencies, maxLength, lengths);
    return lengths;
}

std::vector<std::uint16_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
    std::vector<std::uint32_t> count(17, 0);
    for (std::uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    std::vector<std::uint32_t> next(17, 0);
    std::uint32_t code = 0;
    for (std::size_t length = 1; length < count.size(); ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) {
            codes[symbol] = static_cast<std::uint16_t>(next[lengths[symbol]]++);
        }
    }
    return codes;
}

} // namespace kovax::lzh
