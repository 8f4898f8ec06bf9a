// LHA archives: walking the members of an archive held in a file or in
// memory, unpacking or copying one, and packing one as its bytes come. An
// archive is read a header and a buffer at a time, so its size and the sizes
// its members state cost no memory.
#pragma once

#include "lzh/lh5_encoder.h"
#include "lzh/lzh.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kovax::lzh {

// An archive that can be read anywhere: a regular file, or bytes in memory.
class ArchiveSource {
public:
    virtual std::uint64_t Size() const = 0;

    // Fills `out` from `offset` on; the caller stays within Size().
    virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

protected:
    ~ArchiveSource() = default;
};

class MemorySource final : public ArchiveSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_; // the archive
};

// One member as the reader found it.
struct MemberEntry {
    MemberHeader header;          // its header
    std::uint64_t offset = 0;     // where the header starts in the archive
    std::uint64_t dataOffset = 0; // where the packed data start
};

// The members of an archive, one after the other.
class ArchiveReader {
public:
    explicit ArchiveReader(ArchiveSource& source) : source_(source) {}

    // The next member; nullopt at the end byte or at the end of the bytes.
    // Throws NotAnArchive when the first bytes are no member header, and
    // Truncated when a header or its packed data run past the end.
    std::optional<MemberEntry> Next();

    // Once Next() has given nullopt: whether the archive ended with its end
    // byte, as every archive that was written whole does.
    bool EndMarkerSeen() const { return endMarker_; }

private:
    ArchiveSource& source_;            // the archive
    std::uint64_t at_ = 0;             // where the next header starts
    bool endMarker_ = false;           // the end byte was read
    std::vector<std::uint8_t> header_; // the bytes of the header being read
};

// Unpacks `member` into `out` and checks its CRC-16 (CrcMismatch). Errors
// name the member.
void UnpackMember(ArchiveSource& source, const MemberEntry& member, ByteSink& out);

// Copies `member` as it is stored: its header and packed data.
void CopyMember(ArchiveSource& source, const MemberEntry& member, ByteSink& out);

// Packs one member as its bytes come: the -lh5- stream goes to `out`, and the
// sizes and CRC-16 its header needs are counted on the way. The header is the
// caller's: it has the same length whatever the fields (see MemberFields()).
class MemberPacker {
public:
    explicit MemberPacker(ByteSink& out);

    // Packs `bytes` after those given before; a member beyond 4 GB is BadMember.
    void Write(std::span<const std::uint8_t> bytes);

    // Completes the packed data; the fields are final from here on.
    void Finish();

    // The header of the member packed so far under `name`, modified at `stamp`.
    Level0Fields MemberFields(std::string_view name, DosStamp stamp) const;

private:
    // Counts the packed bytes on their way to the caller's sink.
    class CountingSink final : public ByteSink {
    public:
        explicit CountingSink(ByteSink& out) : out_(out) {}
        void Put(std::span<const std::uint8_t> bytes) override;
        std::uint64_t count = 0; // bytes passed on

    private:
        ByteSink& out_; // where they go
    };

    CountingSink packed_;        // the stream on its way out
    Lh5Encoder encoder_;         // the -lh5- writer
    std::uint64_t original_ = 0; // bytes packed
    std::uint16_t crc_ = 0;      // their CRC-16
};

// ---------------------------------------------------------------- in memory

// One member of an archive held in memory. The spans point into that memory.
struct ArchiveMember {
    MemberHeader header;                  // the member's header
    std::size_t offset = 0;               // where the header starts in the archive
    std::span<const std::uint8_t> raw;    // the header and the packed data, as stored
    std::span<const std::uint8_t> packed; // the packed data alone
};

// Every member of `archive`, in order, as ArchiveReader finds them; bytes
// after the end byte are ignored.
std::vector<ArchiveMember> ReadArchive(std::span<const std::uint8_t> archive);

// The member's unpacked bytes, checked against its CRC-16 (CrcMismatch).
std::vector<std::uint8_t> UnpackMember(const ArchiveMember& member);

// A level-0 -lh5- member (header and packed data) holding `data` under `name`.
std::vector<std::uint8_t> PackMember(std::string_view name, DosStamp stamp,
                                     std::span<const std::uint8_t> data);

} // namespace kovax::lzh
