#include "lzh/huffman_code.h"

#include <algorithm>
#include <cstddef>

namespace kovax::lzh {

namespace {

struct Leaf {
    std::uint32_t frequency; // how often the symbol occurs
    std::uint16_t symbol;    // the symbol
};

// Depth of each leaf in a Huffman tree over `leaves` (sorted by rising
// frequency), built with the two-queue method: leaves and merged nodes are
// both taken in order of weight.
std::vector<int> LeafDepths(const std::vector<Leaf>& leaves) {
    const std::size_t n = leaves.size();
    std::vector<std::uint64_t> weight(2 * n - 1);
    std::vector<std::size_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = leaves[i].frequency;
    }
    std::size_t nextLeaf = 0;
    std::size_t nextNode = n; // merged nodes are stored from n on, in order of creation
    auto takeSmallest = [&](std::size_t created) {
        // On equal weight the leaf goes first, which keeps the tree shallow.
        if (nextLeaf < n && (nextNode >= created || weight[nextLeaf] <= weight[nextNode])) {
            return nextLeaf++;
        }
        return nextNode++;
    };
    for (std::size_t created = n; created < 2 * n - 1; ++created) {
        const std::size_t a = takeSmallest(created);
        const std::size_t b = takeSmallest(created);
        weight[created] = weight[a] + weight[b];
        parent[a] = created;
        parent[b] = created;
    }
    // The root is created last; each node lies one level below its parent.
    std::vector<int> depth(2 * n - 1, 0);
    for (std::size_t i = 2 * n - 1; i-- > 0;) {
        if (i != 2 * n - 2) {
            depth[i] = depth[parent[i]] + 1;
        }
    }
    depth.resize(n);
    return depth;
}

} // namespace

std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint32_t> frequencies,
                                           int maxLength) {
    std::vector<std::uint8_t> lengths(frequencies.size(), 0);
    std::vector<Leaf> leaves;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        if (frequencies[symbol] != 0) {
            leaves.push_back({frequencies[symbol], static_cast<std::uint16_t>(symbol)});
        }
    }
    if (leaves.empty()) {
        return lengths;
    }
    if (leaves.size() == 1) {
        lengths[leaves[0].symbol] = 1;
        return lengths;
    }
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const Leaf& a, const Leaf& b) { return a.frequency < b.frequency; });

    // Count the leaves on each level, folding those below `maxLength` up to it.
    std::vector<int> depth = LeafDepths(leaves);
    std::vector<std::uint32_t> count(static_cast<std::size_t>(maxLength) + 1, 0);
    for (int d : depth) {
        ++count[static_cast<std::size_t>(std::min(d, maxLength))];
    }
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
    std::size_t next = leaves.size();
    for (int length = 1; length <= maxLength; ++length) {
        for (std::uint32_t k = 0; k < count[static_cast<std::size_t>(length)]; ++k) {
            lengths[leaves[--next].symbol] = static_cast<std::uint8_t>(length);
        }
    }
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
