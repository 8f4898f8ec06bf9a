/*
 * Joins small writes into larger ones and passes a piece of 64 KB or more straight to the file.
 */
#include "platform/byte_sink.h"

namespace kovax::platform {

void FileSink::Write(std::span<const std::uint8_t> bytes) {
    if (held_.size() + bytes.size() < kPieceBytes) {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return;
    }
    // Held bytes go out first, which keeps the file in call order.
    Flush();
    if (bytes.size() >= kPieceBytes) {
        WriteAll(file_, bytes);
    } else {
        held_.assign(bytes.begin(), bytes.end());
    }
}

void FileSink::Flush() {
    if (!held_.empty()) {
        WriteAll(file_, held_);
        held_.clear();
    }
}

} // namespace kovax::platform
