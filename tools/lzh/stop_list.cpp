/*
 * Lists the places inside a longest match from which another match reaches further, searching the
 * table again only when the end of the longest match changes.
 */
#include "lzh/stop_list.h"

#include <algorithm>

namespace kovax::lzh {

std::span<const std::uint32_t> StopList::Positions(std::size_t pos) {
    const std::vector<std::uint16_t>& longest = table_.longest;
    const std::size_t start = table_.start;
    const std::size_t reach = pos + LongestLength(longest[pos - start]);
    if (reach <= pos + kShortLengths + 1) {
        return {};
    }
    if (reach != reach_) {
        first_ = 0;
        count_ = 0;
        reach_ = reach;
        // A match may run past the table, which has no entries there.
        for (std::size_t stop = pos + kShortLengths + 1, last = std::min(reach, table_.end);
             stop < last; ++stop) {
            if (stop + LongestLength(longest[stop - start]) > reach) {
                current_[count_++] = static_cast<std::uint32_t>(stop);
            }
        }
    }
    // Stops now within the short lengths drop off the front for good, hence the rising order of
    // calls: a stop at 120 serves position 111 as length 9 and is gone at 112.
    while (first_ < count_ && current_[first_] <= pos + kShortLengths) {
        ++first_;
    }
    return std::span<const std::uint32_t>(current_.data() + first_, count_ - first_);
}

std::span<const std::uint8_t> StopList::At(std::size_t pos) {
    const std::span<const std::uint32_t> positions = Positions(pos);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // Fits a byte: a stop lies before `reach`, at most 256 ahead.
        lengths_[k] = static_cast<std::uint8_t>(positions[k] - pos);
    }
    return std::span<const std::uint8_t>(lengths_.data(), positions.size());
}

} // namespace kovax::lzh
