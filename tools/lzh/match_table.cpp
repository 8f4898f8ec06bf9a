#include "lzh/match_table.h"

#include <algorithm>
#include <array>

namespace kovax::lzh {

namespace {

// Lists the stops of every position: the lengths above kShortLengths and
// below its longest match at which a match from the stop reaches further.
// Where a position's longest match ends where the one before it ends, as it
// does all along a repeat, its stops are those of the position before it less
// the first, so the list is carried on rather than searched again.
void FindStops(MatchTable& table) {
    const std::size_t size = table.end - table.start;
    const std::uint16_t* longest = table.longest.data();
    table.stopCounts.assign(size, 0);
    std::size_t written = 0;                            // stops listed so far
    std::array<std::uint16_t, lh::kMaxMatch> current{}; // stops of the position before, as offsets
    std::size_t first = 0;                              // the first of them still valid
    std::size_t count = 0;                              // how many there are
    std::size_t currentReach = 0;                       // where its longest match ends
    std::size_t base = 0;                               // the position current[] counts from
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = longest[at];
        if (table.taken[at] != 0) {
            at += length; // the parser jumps over what a taken match covers
            continue;
        }
        const std::size_t reach = at + length;
        if (reach <= at + kShortLengths + 1) {
            ++at;
            continue;
        }
        if (reach != currentReach) {
            first = 0;
            count = 0;
            base = at;
            currentReach = reach;
            for (std::size_t stop = at + kShortLengths + 1, last = std::min(reach, size);
                 stop < last; ++stop) {
                if (stop + longest[stop] > reach) {
                    current[count++] = static_cast<std::uint16_t>(stop - base);
                }
            }
        }
        while (first < count && base + current[first] <= at + kShortLengths) {
            ++first;
        }
        if (table.stops.size() < written + count - first) {
            table.stops.resize(2 * (written + count));
        }
        std::uint8_t* out = table.stops.data() + written;
        for (std::size_t k = first; k < count; ++k) {
            *out++ = static_cast<std::uint8_t>(base + current[k] - at);
        }
        written += count - first;
        table.stopCounts[at] = static_cast<std::uint8_t>(count - first);
        ++at;
    }
}

} // namespace

void CollectMatches(MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t start,
                    std::size_t stop, const TakeRule& rule, MatchTable& table) {
    table.start = start;
    // A taken match may run a whole match length past `stop`.
    const std::size_t most = stop - start + lh::kMaxMatch;
    table.counts.resize(most);
    table.longest.resize(most);
    table.taken.assign(most, 0);
    table.matches.resize(std::max(table.matches.size(), (stop - start) * 2));
    std::size_t written = 0; // matches in the table so far
    std::array<Match, kMaxMatchesPerPosition> buffers[2];
    std::array<Match, kMaxMatchesPerPosition>* found = &buffers[0]; // the position's matches
    std::array<Match, kMaxMatchesPerPosition>* next = &buffers[1];  // those of the one after
    std::size_t nextCount = 0;
    bool nextSearched = false; // the position after has been searched already
    std::size_t pos = start;
    while (pos < stop) {
        std::size_t count = 0;
        if (nextSearched) {
            std::swap(found, next);
            count = nextCount;
            nextSearched = false;
        } else {
            count = finder.Search(data.data(), pos, data.size(), *found);
        }
        const std::size_t longest = count == 0 ? 0 : (*found)[count - 1].length;
        bool take = longest >= rule.always;
        bool nextEntered = false; // the position after has been searched, and so entered
        if (!take && longest >= rule.unlessNextReaches && pos + 1 < stop) {
            nextCount = finder.Search(data.data(), pos + 1, data.size(), *next);
            const std::size_t nextLongest = nextCount == 0 ? 0 : (*next)[nextCount - 1].length;
            take = nextLongest < longest;
            nextSearched = !take;
            nextEntered = true;
        }
        if (table.matches.size() < written + count) {
            table.matches.resize(2 * (written + count));
        }
        std::copy_n(found->begin(), count,
                    table.matches.begin() + static_cast<std::ptrdiff_t>(written));
        written += count;
        table.counts[pos - start] = static_cast<std::uint8_t>(count);
        table.longest[pos - start] = static_cast<std::uint16_t>(longest);
        table.taken[pos - start] = take;
        if (take) {
            const std::size_t covered = pos + longest;
            const std::size_t firstUnentered = nextEntered ? pos + 2 : pos + 1;
            finder.InsertRange(data.data(), std::min(firstUnentered, covered), covered,
                               data.size());
            std::fill(table.counts.begin() + static_cast<std::ptrdiff_t>(pos + 1 - start),
                      table.counts.begin() + static_cast<std::ptrdiff_t>(covered - start), 0);
            std::fill(table.longest.begin() + static_cast<std::ptrdiff_t>(pos + 1 - start),
                      table.longest.begin() + static_cast<std::ptrdiff_t>(covered - start), 0);
            pos = covered;
        } else {
            ++pos;
        }
    }
    table.end = pos;
    FindStops(table);
}

} // namespace kovax::lzh
