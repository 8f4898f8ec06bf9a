/*
 * Serves bytes from the front of an in-memory span, with a short count and then 0 at its end, and
 * prepares names for display.
 */
#include "lzh/lzh.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace kovax::lzh {

std::size_t SpanSource::Read(std::span<std::uint8_t> out) {
    const std::size_t count = std::min(out.size(), bytes_.size());
    std::memcpy(out.data(), bytes_.data(), count);
    bytes_ = bytes_.subspan(count);
    return count;
}

std::string ShownName(std::string_view name) {
    return platform::ShowControls(name, '?');
}

} // namespace kovax::lzh
