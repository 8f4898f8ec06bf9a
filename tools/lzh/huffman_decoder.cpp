/*
 * Turns code lengths into canonical codes and reads symbols from a bit stream with them. Build or
 * SetSingle chooses the code, each replacing the other's choice, and Decode then only reads that
 * state. Build derives first_, offset_ and sorted_ from the counts and fills lookup_ from these,
 * so Decode settles short codes at once and leaves the rest to DecodeLong.
 */
#include "lzh/huffman_decoder.h"

#include <algorithm>

namespace kovax::lzh {

void HuffmanDecoder::SetSingle(std::uint16_t symbol, int symbolCount) {
    single_ = true;
    // An encoder writes any value here when the code is never used, so an
    // impossible symbol is only an error once it is read.
    singleValid_ = symbol < symbolCount;
    singleSymbol_ = symbol;
}

void HuffmanDecoder::Build(std::span<const std::uint8_t> lengths) {
    single_ = false;
    count_.fill(0);
    for (std::uint8_t length : lengths) {
        if (length > lh::kMaxCodeLength) {
            throw LzhError(ErrorKind::Damaged, "code length over 16 bits");
        }
        ++count_[length];
    }
    count_[0] = 0;
    // Every length uses 2^(16 - length) of the 2^16 codes of 16 bits; more than
    // all of them is no prefix code.
    std::uint32_t used = 0;
    for (int length = 1; length <= lh::kMaxCodeLength; ++length) {
        used += static_cast<std::uint32_t>(count_[length]) << (lh::kMaxCodeLength - length);
    }
    // This also keeps the fill of lookup_ in bounds: a third code of length 1 would start at 2 <<
    // 9 = 1024, one past its end.
    if (used > (1u << lh::kMaxCodeLength)) {
        throw LzhError(ErrorKind::Damaged, "code table with too many short codes");
    }

    std::uint32_t code = 0;
    std::uint16_t index = 0;
    for (int length = 1; length <= lh::kMaxCodeLength; ++length) {
        first_[length] = code;
        offset_[length] = index;
        // Lengths 1, 2, 2 give first_[1] = 0 and first_[2] = (0 + 1) << 1 = 2, so the codes are 0,
        // 10 and 11.
        code = (code + count_[length]) << 1;
        index = static_cast<std::uint16_t>(index + count_[length]);
    }
    sorted_.assign(index, 0);
    // A copy moves forward as symbols are placed; offset_ must keep the starts for decoding.
    std::array<std::uint16_t, lh::kMaxCodeLength + 1> next = offset_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) {
            sorted_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
        }
    }

    std::fill(lookup_.begin(), lookup_.end(), Entry{});
    for (int length = 1; length <= kLookupBits; ++length) {
        for (std::uint16_t i = 0; i < count_[length]; ++i) {
            // A short code owns every index that begins with it: code 5 of length 3 fills 640 to
            // 767.
            const std::uint32_t start = (first_[length] + i) << (kLookupBits - length);
            const std::uint32_t span = 1u << (kLookupBits - length);
            const Entry entry{sorted_[offset_[length] + i], static_cast<std::uint8_t>(length)};
            std::fill_n(lookup_.begin() + start, span, entry);
        }
    }
}

std::uint16_t HuffmanDecoder::Decode(BitReader& in) const {
    if (single_) {
        if (!singleValid_) {
            throw LzhError(ErrorKind::Damaged, "code table names a symbol that does not exist");
        }
        return singleSymbol_;
    }
    const Entry& entry = lookup_[in.Peek(kLookupBits)];
    if (entry.length != 0) {
        in.Consume(entry.length);
        return entry.symbol;
    }
    return DecodeLong(in);
}

std::uint16_t HuffmanDecoder::DecodeLong(BitReader& in) const {
    const std::uint32_t bits = in.Peek(lh::kMaxCodeLength);
    for (int length = kLookupBits + 1; length <= lh::kMaxCodeLength; ++length) {
        const std::uint32_t code = bits >> (lh::kMaxCodeLength - length);
        // Unsigned subtraction wraps when code is below first_[length], so one comparison checks
        // both ends of the range.
        if (code - first_[length] < count_[length]) {
            in.Consume(length);
            return sorted_[offset_[length] + (code - first_[length])];
        }
    }
    throw LzhError(ErrorKind::Damaged, "bits that are no code of the table");
}

} // namespace kovax::lzh
