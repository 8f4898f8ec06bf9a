/*
 * Plain bytes are counted and checksummed, then encoded into a sink that counts the packed bytes
 * on their way to the output. The header fields come from these running totals, so MemberFields()
 * belongs after Finish().
 */
#include "lzh/archive.h"

#include <limits>

namespace kovax::lzh {

namespace {

constexpr std::uint64_t kMaxMemberSize = std::numeric_limits<std::uint32_t>::max(); // bytes

} // namespace

void MemberPacker::CountingSink::Put(std::span<const std::uint8_t> bytes) {
    count += bytes.size();
    // Tested before forwarding, so the bytes that cross the limit never reach `out_`.
    if (count > kMaxMemberSize) {
        throw LzhError(ErrorKind::BadMember, "packed data too large for an LHA member");
    }
    out_.Put(bytes);
}

MemberPacker::MemberPacker(ByteSink& out) : packed_(out), encoder_(packed_) {}

void MemberPacker::Write(std::span<const std::uint8_t> bytes) {
    // Subtracting avoids overflow, as `original_` never exceeds the limit: at 4,294,967,290, five
    // more bytes pass and six throw.
    if (bytes.size() > kMaxMemberSize - original_) {
        throw LzhError(ErrorKind::BadMember, "file too large for an LHA member");
    }
    original_ += bytes.size();
    crc_ = Crc16(bytes, crc_);
    encoder_.Write(bytes);
}

void MemberPacker::Finish() {
    encoder_.Finish();
}

Level0Fields MemberPacker::MemberFields(std::string_view name, DosStamp stamp) const {
    Level0Fields fields;
    fields.methodId = "-lh5-";
    fields.packedSize = static_cast<std::uint32_t>(packed_.count);
    fields.originalSize = static_cast<std::uint32_t>(original_);
    fields.stamp = stamp;
    fields.name = name;
    fields.crc = crc_;
    return fields;
}

} // namespace kovax::lzh
