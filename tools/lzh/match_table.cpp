#include "lzh/match_table.h"

#include <algorithm>
#include <array>

namespace kovax::lzh {

namespace {

constexpr std::size_t kFirstMatches = std::size_t{1} << 14; // room for the first matches

} // namespace

void CollectMatches(MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t start,
                    std::size_t stop, const TakeRule& rule, MatchTable& table) {
    table.start = start;
    // A taken match may run a whole match length past `stop`.
    const std::size_t most = stop - start + lh::kMaxMatch;
    table.counts.resize(most);
    table.longest.resize(most);
    // Room for the limit once, used as the matches come: a page that no match
    // was written to is never resident, and most inputs need a small part.
    table.matches.reserve(kMaxTableMatches);
    table.matches.resize(std::max(table.matches.size(), kFirstMatches));
    std::size_t written = 0; // matches in the table so far
    std::array<Match, kMaxMatchesPerPosition> buffers[2];
    std::array<Match, kMaxMatchesPerPosition>* found = &buffers[0]; // the position's matches
    std::array<Match, kMaxMatchesPerPosition>* next = &buffers[1];  // those of the one after
    std::size_t nextCount = 0;
    bool nextSearched = false; // the position after has been searched already
    std::size_t pos = start;
    // Two positions' worth of room: a search and the one after it. A position
    // already searched is in the finder, so it is always kept: the next table
    // must not search it again (entered twice, it would find itself).
    while (pos < stop &&
           (nextSearched || written + 2 * kMaxMatchesPerPosition <= kMaxTableMatches)) {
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
        if (!take && longest >= rule.unlessNextReaches && pos + 1 < stop &&
            written + count + kMaxMatchesPerPosition <= kMaxTableMatches) {
            nextCount = finder.Search(data.data(), pos + 1, data.size(), *next);
            const std::size_t nextLongest = nextCount == 0 ? 0 : (*next)[nextCount - 1].length;
            take = nextLongest < longest;
            nextSearched = !take;
            nextEntered = true;
        }
        if (table.matches.size() < written + count) {
            table.matches.resize(std::min(kMaxTableMatches, written + count + kFirstMatches));
        }
        std::copy_n(found->begin(), count,
                    table.matches.begin() + static_cast<std::ptrdiff_t>(written));
        written += count;
        table.counts[pos - start] = static_cast<std::uint8_t>(count);
        table.longest[pos - start] = static_cast<std::uint16_t>(longest | (take ? kTakenFlag : 0));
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
}

} // namespace kovax::lzh
