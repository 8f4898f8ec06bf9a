// Archives held in memory: walking the members, unpacking one, packing one.
#include "lzh/lzh.h"

#include <limits>

namespace kovax::lzh {

std::vector<ArchiveMember> ReadArchive(std::span<const std::uint8_t> archive) {
    std::vector<ArchiveMember> members;
    std::size_t at = 0;
    for (;;) {
        std::optional<MemberHeader> header = ReadHeader(archive.subspan(at));
        if (!header) {
            break;
        }
        const std::size_t left = archive.size() - at - header->headerLength;
        if (header->packedSize > left) {
            throw LzhError(ErrorKind::Truncated, "packed data of " + header->name + " ends early");
        }
        ArchiveMember member;
        member.offset = at;
        member.raw = archive.subspan(at, header->headerLength + header->packedSize);
        member.packed = member.raw.subspan(header->headerLength);
        member.header = std::move(*header);
        at += member.raw.size();
        members.push_back(std::move(member));
    }
    return members;
}

std::vector<std::uint8_t> UnpackMember(const ArchiveMember& member) {
    const MemberHeader& header = member.header;
    const Method method = MethodFromId(header.methodId);
    if (method == Method::Unsupported) {
        throw LzhError(ErrorKind::UnsupportedMethod,
                       "unsupported method " + header.methodId + " for " + header.name);
    }
    std::vector<std::uint8_t> bytes = Decode(method, member.packed, header.originalSize);
    if (method != Method::Directory && Crc16(bytes) != header.crc) {
        throw LzhError(ErrorKind::CrcMismatch, "CRC error in " + header.name);
    }
    return bytes;
}

std::vector<std::uint8_t> PackMember(std::string_view name, DosStamp stamp,
                                     std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw LzhError(ErrorKind::BadMember,
                       "file too large for an LHA member: " + std::string(name));
    }
    // Always -lh5-, even when the stream comes out larger than the file:
    // YM players unpack nothing else.
    const std::vector<std::uint8_t> packed = EncodeLh5(data);
    if (packed.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw LzhError(ErrorKind::BadMember, "packed data too large: " + std::string(name));
    }
    Level0Fields fields;
    fields.methodId = "-lh5-";
    fields.packedSize = static_cast<std::uint32_t>(packed.size());
    fields.originalSize = static_cast<std::uint32_t>(data.size());
    fields.stamp = stamp;
    fields.name = name;
    fields.crc = Crc16(data);
    std::vector<std::uint8_t> member = WriteLevel0Header(fields);
    member.insert(member.end(), packed.begin(), packed.end());
    return member;
}

} // namespace kovax::lzh
