// Archives held in memory, on top of the streaming reader and packer.
#include "lzh/archive.h"

namespace kovax::lzh {

std::vector<ArchiveMember> ReadArchive(std::span<const std::uint8_t> archive) {
    MemorySource source(archive);
    ArchiveReader reader(source);
    std::vector<ArchiveMember> members;
    // Next() throws NotAnArchive for zero bytes; returning first makes an empty span an archive
    // without members.
    if (archive.empty()) {
        return members;
    }
    while (std::optional<MemberEntry> entry = reader.Next()) {
        ArchiveMember member;
        member.offset = static_cast<std::size_t>(entry->offset);
        // Next() has checked that the packed data end within the archive, so both spans fit. With
        // offset 0, dataOffset 30 and packedSize 100, raw is 130 bytes.
        member.raw = archive.subspan(member.offset,
                                     static_cast<std::size_t>(entry->dataOffset - entry->offset) +
                                         entry->header.packedSize);
        member.packed =
            archive.subspan(static_cast<std::size_t>(entry->dataOffset), entry->header.packedSize);
        // Moved last, because the lines above still read the header.
        member.header = std::move(entry->header);
        members.push_back(std::move(member));
    }
    return members;
}

std::vector<std::uint8_t> UnpackMember(const ArchiveMember& member) {
    // The raw bytes serve as a small archive of their own, so the data offset counts from their
    // start: 130 - 100 = 30.
    MemorySource source(member.raw);
    MemberEntry entry;
    entry.header = member.header;
    entry.dataOffset = member.raw.size() - member.packed.size();
    VectorSink out;
    UnpackMember(source, entry, out);
    return out.Take();
}

std::vector<std::uint8_t> PackMember(std::string_view name, DosStamp stamp,
                                     std::span<const std::uint8_t> data) {
    VectorSink packed;
    MemberPacker packer(packed);
    packer.Write(data);
    packer.Finish();
    // The header holds the packed size and CRC, known only after Finish(), so the stream waits in
    // memory and is appended behind it.
    std::vector<std::uint8_t> member = WriteLevel0Header(packer.MemberFields(name, stamp));
    const std::vector<std::uint8_t> stream = packed.Take();
    member.insert(member.end(), stream.begin(), stream.end());
    return member;
}

} // namespace kovax::lzh
