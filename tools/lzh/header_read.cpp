// Reading member headers of levels 0, 1 and 2.
#include "lzh/byte_cursor.h"
#include "lzh/header_layout.h"
#include "lzh/lzh.h"

#include <algorithm>
#include <string>

namespace kovax::lzh {

namespace {

using namespace layout;

[[noreturn]] void Damaged(const std::string& what) {
    throw LzhError(ErrorKind::Damaged, what);
}

// The fields that levels 0 and 1 share up to the name.
void ReadCommonFields(ByteCursor& in, MemberHeader& header) {
    in.Skip(kMethodOffset);
    std::span<const std::uint8_t> method = in.Bytes(kMethodLength);
    header.methodId.assign(method.begin(), method.end());
    header.packedSize = in.Le32();
    header.originalSize = in.Le32();
}

// Levels 0 and 1: the byte sum of the header after its first two bytes.
void CheckChecksum(std::span<const std::uint8_t> header, std::uint8_t stored) {
    std::uint8_t sum = 0;
    for (std::uint8_t byte : header.subspan(kCountedFrom)) {
        sum = static_cast<std::uint8_t>(sum + byte); // wraps modulo 256 by design
    }
    if (sum != stored) {
        Damaged("header checksum does not match");
    }
}

// Takes the directory of an extended header: components ended by FFh (the
// last one may lack it), given back with '/' between them.
std::string DirectoryFromExtension(std::span<const std::uint8_t> data) {
    std::string dir;
    for (std::uint8_t byte : data) {
        dir += byte == kDirectorySeparator ? '/' : static_cast<char>(byte);
    }
    while (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// What the extended headers of levels 1 and 2 say about the member.
struct Extensions {
    std::size_t length = 0;                 // bytes of all extended headers together
    std::optional<std::string> name;        // from a file-name header
    std::string directory;                  // from a directory header, '/' separated
    std::optional<std::uint16_t> headerCrc; // level 2: the stored CRC of the whole header
    std::size_t headerCrcOffset = 0;        // where that CRC lies, from the header's start
    std::optional<std::int64_t> unixTime;   // from a UNIX time header
};

// Walks the chain of extended headers that starts at `start` in `bytes` with
// the size `firstSize`; each one holds its type, its data and the next one's size.
Extensions ReadExtensions(std::span<const std::uint8_t> bytes, std::size_t start,
                          std::uint16_t firstSize) {
    Extensions ext;
    ByteCursor in = Reader(bytes.subspan(start), "extended header");
    std::size_t size = firstSize;
    while (size != 0) {
        if (size < kMinExtension) {
            Damaged("extended header of " + std::to_string(size) + " bytes");
        }
        const std::size_t at = start + in.Offset();
        ByteCursor one = in.Sub(size, "extended header");
        const std::uint8_t type = one.U8();
        std::span<const std::uint8_t> data = one.Bytes(size - kMinExtension);
        switch (type) {
        case kExtHeaderCrc:
            if (data.size() >= 2) {
                ext.headerCrc = platform::Le16(data.first<2>());
                ext.headerCrcOffset = at + 1;
            }
            break;
        case kExtFileName:
            ext.name = std::string(data.begin(), data.end());
            break;
        case kExtDirectory:
            ext.directory = DirectoryFromExtension(data);
            break;
        case kExtUnixTime:
            if (data.size() >= 4) {
                ext.unixTime = platform::Le32(data.first<4>());
            }
            break;
        default: // attributes, owners, comments: nothing we use
            break;
        }
        ext.length += size;
        size = one.Le16();
    }
    return ext;
}

std::string JoinName(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

// Levels 0 and 1 begin alike: a size byte and a checksum over the bytes it
// counts, then the common fields, a DOS stamp, the attribute, the level byte,
// the name and the CRC-16. Reads that much into `header` and gives the checked
// base header; `fields` is left behind the CRC.
std::span<const std::uint8_t> ReadDosHeaderBase(std::span<const std::uint8_t> bytes,
                                                const char* what, std::size_t fixedLength,
                                                MemberHeader& header, ByteCursor& fields) {
    ByteCursor in = Reader(bytes, what);
    const std::size_t size = in.U8();
    const std::uint8_t checksum = in.U8();
    ByteCursor all = Reader(bytes, what);
    std::span<const std::uint8_t> base = all.Bytes(kCountedFrom + size);
    CheckChecksum(base, checksum);

    fields = Reader(base, what);
    ReadCommonFields(fields, header);
    header.dosStamp.time = fields.Le16();
    header.dosStamp.date = fields.Le16();
    header.attribute = fields.U8();
    fields.Skip(1); // the level byte
    const std::size_t nameLength = fields.U8();
    if (size < fixedLength + nameLength) {
        Damaged(std::string(what) + " too short for its name");
    }
    std::span<const std::uint8_t> name = fields.Bytes(nameLength);
    header.name.assign(name.begin(), name.end());
    header.crc = fields.Le16();
    return base;
}

MemberHeader ReadLevel0(std::span<const std::uint8_t> bytes) {
    MemberHeader header;
    header.level = 0;
    ByteCursor fields = Reader(bytes, "level-0 header");
    std::span<const std::uint8_t> whole =
        ReadDosHeaderBase(bytes, "level-0 header", kLevel0FixedLength, header, fields);
    // An extended area (UNIX tools write one) starts with the OS identifier;
    // 'U' is followed by the UNIX time stamp.
    if (fields.Remaining() >= 1) {
        header.osId = fields.U8();
        if (header.osId == kOsUnix && fields.Remaining() >= 4) {
            header.unixTime = fields.Le32();
        }
    }
    header.headerLength = whole.size();
    return header;
}

MemberHeader ReadLevel1(std::span<const std::uint8_t> bytes) {
    MemberHeader header;
    header.level = 1;
    ByteCursor fields = Reader(bytes, "level-1 header");
    // packedSize holds the extended headers too, for now.
    std::span<const std::uint8_t> base =
        ReadDosHeaderBase(bytes, "level-1 header", kLevel1Fixed, header, fields);
    header.osId = fields.U8();
    // The first extended header's size ends the base header, wherever that is.
    ByteCursor tail = Reader(base.subspan(base.size() - 2), "level-1 header");
    const std::uint16_t firstSize = tail.Le16();

    Extensions ext = ReadExtensions(bytes, base.size(), firstSize);
    if (ext.length > header.packedSize) {
        Damaged("level-1 extended headers are larger than the member");
    }
    header.packedSize -= static_cast<std::uint32_t>(ext.length);
    if (ext.name) {
        header.name = *ext.name;
    }
    header.name = JoinName(ext.directory, header.name);
    header.unixTime = ext.unixTime;
    header.headerLength = base.size() + ext.length;
    return header;
}

MemberHeader ReadLevel2(std::span<const std::uint8_t> bytes) {
    ByteCursor in = Reader(bytes, "level-2 header");
    const std::size_t total = in.Le16();
    if (total < kLevel2Fixed) {
        Damaged("level-2 header of " + std::to_string(total) + " bytes");
    }
    ByteCursor all = Reader(bytes, "level-2 header");
    std::span<const std::uint8_t> whole = all.Bytes(total);

    MemberHeader header;
    header.level = 2;
    ByteCursor fields = Reader(whole, "level-2 header");
    ReadCommonFields(fields, header);
    header.unixTime = fields.Le32();
    header.attribute = fields.U8();
    fields.Skip(1); // the level byte
    header.crc = fields.Le16();
    header.osId = fields.U8();
    const std::uint16_t firstSize = fields.Le16();

    // The extended headers must end inside the stated size; one byte may be
    // left over, the padding that keeps the size's low byte from being zero.
    Extensions ext = ReadExtensions(whole, kLevel2Fixed, firstSize);
    if (ext.headerCrc) {
        std::vector<std::uint8_t> copy(whole.begin(), whole.end());
        copy[ext.headerCrcOffset] = 0;
        copy[ext.headerCrcOffset + 1] = 0;
        if (Crc16(copy) != *ext.headerCrc) {
            Damaged("level-2 header CRC does not match");
        }
    }
    header.name = JoinName(ext.directory, ext.name.value_or(""));
    if (ext.unixTime) {
        header.unixTime = ext.unixTime;
    }
    header.headerLength = total;
    return header;
}

} // namespace

std::size_t HeaderLength(std::span<const std::uint8_t> prefix) {
    // Enough to tell the level and, for levels 0 and 1, the size byte.
    constexpr std::size_t kTelling = kNameLengthOffset + 1;
    if (prefix.empty() || prefix[0] == kEndOfArchive) {
        return prefix.size();
    }
    if (prefix.size() < kTelling) {
        return kTelling;
    }
    const auto checked = [](std::size_t length) {
        if (length > kMaxHeaderLength) {
            Damaged("header longer than " + std::to_string(kMaxHeaderLength) + " bytes");
        }
        return length;
    };
    switch (prefix[kLevelOffset]) {
    case 0:
        return kCountedFrom + prefix[kSizeOffset];
    case 1: {
        // The base header ends with the size of the first extended header;
        // each one ends with the size of the next.
        std::size_t length = kCountedFrom + prefix[kSizeOffset];
        while (length <= prefix.size()) {
            const std::size_t next = platform::Le16(prefix.subspan(length - 2).first<2>());
            if (next < kMinExtension) {
                return length; // the last one, or a size ReadHeader() refuses
            }
            length = checked(length + next);
        }
        return length;
    }
    case 2:
        return std::max<std::size_t>(platform::Le16(prefix.first<2>()), prefix.size());
    default:
        return prefix.size();
    }
}

bool LooksLikeHeader(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kMethodEnd = kMethodOffset + kMethodLength - 1;
    return bytes.size() > kMethodEnd && bytes[kMethodOffset] == '-' && bytes[kMethodEnd] == '-';
}

std::optional<MemberHeader> ReadHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] == kEndOfArchive) {
        return std::nullopt;
    }
    if (bytes.size() <= kLevelOffset) {
        throw LzhError(ErrorKind::Truncated, "member header ends early");
    }
    switch (bytes[kLevelOffset]) {
    case 0:
        return ReadLevel0(bytes);
    case 1:
        return ReadLevel1(bytes);
    case 2:
        return ReadLevel2(bytes);
    case 3:
        throw LzhError(ErrorKind::UnsupportedLevel, "header level 3 is not supported");
    default:
        throw LzhError(ErrorKind::UnsupportedLevel,
                       "unknown header level " + std::to_string(bytes[kLevelOffset]));
    }
}

} // namespace kovax::lzh
