// Walking an archive member by member, and reading a member's data.
#include "lzh/archive.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kovax::lzh {

namespace {

// Bytes read at a time from an archive.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// A header's first read: enough to tell its level and, for levels 0 and 1,
// its length. Every header is at least this long.
constexpr std::size_t kFirstRead = 22;

// The next `size` bytes of an archive from `offset` on, as a stream.
class RegionSource final : public ByteSource {
public:
    RegionSource(ArchiveSource& source, std::uint64_t offset, std::uint64_t size)
        : source_(source), offset_(offset), left_(size) {}

    std::size_t Read(std::span<std::uint8_t> out) override {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
        source_.ReadAt(offset_, out.first(count));
        offset_ += count;
        left_ -= count;
        return count;
    }

private:
    ArchiveSource& source_; // the archive
    std::uint64_t offset_;  // where the next byte comes from
    std::uint64_t left_;    // bytes of the region still to come
};

// Passes bytes on and keeps their CRC-16.
class CrcSink final : public ByteSink {
public:
    explicit CrcSink(ByteSink& out) : out_(out) {}
    void Put(std::span<const std::uint8_t> bytes) override {
        crc = Crc16(bytes, crc);
        out_.Put(bytes);
    }
    std::uint16_t crc = 0; // of everything so far

private:
    ByteSink& out_; // where the bytes go
};

} // namespace

void MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        throw LzhError(ErrorKind::Truncated, "archive ends early");
    }
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

std::optional<MemberEntry> ArchiveReader::Next() {
    const std::uint64_t size = source_.Size();
    if (at_ == 0 && size == 0) {
        throw LzhError(ErrorKind::NotAnArchive, "not an LHA archive");
    }
    if (at_ >= size) {
        return std::nullopt;
    }
    const std::uint64_t left = size - at_;
    header_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kFirstRead, left)));
    source_.ReadAt(at_, header_);
    if (header_[0] == kEndOfArchive) {
        endMarker_ = true;
        return std::nullopt;
    }
    if (at_ == 0 && !LooksLikeHeader(header_)) {
        throw LzhError(ErrorKind::NotAnArchive, "not an LHA archive");
    }
    for (std::size_t wanted = HeaderLength(header_);
         wanted > header_.size() && left > header_.size(); wanted = HeaderLength(header_)) {
        const std::size_t have = header_.size();
        header_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left)));
        source_.ReadAt(at_ + have, std::span<std::uint8_t>(header_).subspan(have));
    }
    std::optional<MemberHeader> header = ReadHeader(header_);
    MemberEntry entry;
    entry.header = std::move(*header);
    entry.offset = at_;
    entry.dataOffset = at_ + entry.header.headerLength;
    if (entry.header.packedSize > size - entry.dataOffset) {
        throw LzhError(ErrorKind::Truncated,
                       ShownName(entry.header.name) + ": packed data ends early");
    }
    at_ = entry.dataOffset + entry.header.packedSize;
    return entry;
}

void UnpackMember(ArchiveSource& source, const MemberEntry& member, ByteSink& out) {
    const MemberHeader& header = member.header;
    const Method method = MethodFromId(header.methodId);
    const std::string name = ShownName(header.name);
    if (method == Method::Unsupported) {
        throw LzhError(ErrorKind::UnsupportedMethod,
                       name + ": unsupported method " + ShownName(header.methodId));
    }
    RegionSource in(source, member.dataOffset, header.packedSize);
    CrcSink checked(out);
    try {
        Decode(method, in, header.packedSize, header.originalSize, checked);
    } catch (const LzhError& error) {
        throw LzhError(error.kind(), name + ": " + error.what());
    }
    if (method != Method::Directory && checked.crc != header.crc) {
        throw LzhError(ErrorKind::CrcMismatch, name + ": CRC error");
    }
}

void CopyMember(ArchiveSource& source, const MemberEntry& member, ByteSink& out) {
    std::vector<std::uint8_t> piece(kPiece);
    const std::uint64_t end = member.dataOffset + member.header.packedSize;
    for (std::uint64_t at = member.offset; at < end;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, end - at));
        source.ReadAt(at, std::span<std::uint8_t>(piece).first(count));
        out.Put(std::span<const std::uint8_t>(piece).first(count));
        at += count;
    }
}

} // namespace kovax::lzh
