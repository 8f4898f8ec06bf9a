// Writing the generic level-0 header: the form that real YM files carry. The
// reference YM player takes the packed data to start right after the CRC, so
// nothing may follow it (no OS identifier, no UNIX extension).
#include "lzh/header_layout.h"
#include "lzh/lzh.h"
#include "platform/endian.h"

namespace kovax::lzh {

namespace {

using namespace layout;

[[noreturn]] void BadMember(const std::string& what) {
    throw LzhError(ErrorKind::BadMember, what);
}

} // namespace

std::vector<std::uint8_t> WriteLevel0Header(const Level0Fields& fields) {
    if (fields.name.empty()) {
        BadMember("empty member name");
    }
    if (fields.name.size() > kMaxLevel0NameLength) {
        BadMember("member name longer than " + std::to_string(kMaxLevel0NameLength) +
                  " bytes: " + ShownName(fields.name));
    }
    if (fields.name.find_first_of("/\\") != std::string_view::npos) {
        BadMember("member name with a directory: " + ShownName(fields.name));
    }
    if (fields.methodId.size() != kMethodLength) {
        BadMember("method identifier of " + std::to_string(fields.methodId.size()) + " bytes");
    }

    const std::size_t size = kLevel0FixedLength + fields.name.size();
    std::vector<std::uint8_t> header(kCountedFrom + size);
    std::span<std::uint8_t> out(header);
    out[kSizeOffset] = static_cast<std::uint8_t>(size);
    std::copy(fields.methodId.begin(), fields.methodId.end(), out.begin() + kMethodOffset);
    platform::PutLe32(out.subspan<kPackedSizeOffset, 4>(), fields.packedSize);
    platform::PutLe32(out.subspan<kOriginalSizeOffset, 4>(), fields.originalSize);
    platform::PutLe16(out.subspan<kStampOffset, 2>(), fields.stamp.time);
    platform::PutLe16(out.subspan<kStampOffset + 2, 2>(), fields.stamp.date);
    out[kAttributeOffset] = kArchiveAttribute;
    out[kLevelOffset] = 0;
    out[kNameLengthOffset] = static_cast<std::uint8_t>(fields.name.size());
    std::copy(fields.name.begin(), fields.name.end(), out.begin() + kNameLengthOffset + 1);
    platform::PutLe16(out.subspan(kNameLengthOffset + 1 + fields.name.size()).first<2>(),
                      fields.crc);

    std::uint8_t sum = 0;
    for (std::uint8_t byte : out.subspan(kCountedFrom)) {
        sum = static_cast<std::uint8_t>(sum + byte); // wraps modulo 256 by design
    }
    out[kChecksumOffset] = sum;
    return header;
}

} // namespace kovax::lzh
