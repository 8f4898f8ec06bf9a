// Byte offsets and sizes of the LHA member headers, shared by the reader and
// the writer. All offsets count from the header's first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovax::lzh::layout {

// Level 0/1: the header size byte (bytes after the first two).
inline constexpr std::size_t kSizeOffset = 0;
// Level 0/1: the sum of the bytes the size byte counts.
inline constexpr std::size_t kChecksumOffset = 1;
// The five-character method identifier.
inline constexpr std::size_t kMethodOffset = 2;
inline constexpr std::size_t kMethodLength = 5; // bytes
// 32-bit LE; level 1: the packed data and the extended headers together.
inline constexpr std::size_t kPackedSizeOffset = 7;
// 32-bit LE.
inline constexpr std::size_t kOriginalSizeOffset = 11;
// Level 0/1: DOS time then DOS date; level 2: UNIX time.
inline constexpr std::size_t kStampOffset = 15;
// The MS-DOS attribute (level 2: reserved).
inline constexpr std::size_t kAttributeOffset = 19;
// The header level.
inline constexpr std::size_t kLevelOffset = 20;
// Level 0/1: the name length byte; the name follows.
inline constexpr std::size_t kNameLengthOffset = 21;
// Level 0/1: the size byte and the checksum count from here.
inline constexpr std::size_t kCountedFrom = 2;

// Level 1: the size byte's value without the name (the level-0 fields, the
// OS identifier and the size of the first extended header).
inline constexpr std::size_t kLevel1Fixed = 25;
// Level 2: bytes of the base header.
inline constexpr std::size_t kLevel2Fixed = 26;
// The type byte and the next size: an empty extended header.
inline constexpr std::size_t kMinExtension = 3;

// Extended header types (levels 1 and 2).
inline constexpr std::uint8_t kExtHeaderCrc = 0x00; // CRC-16 of the whole level-2 header
inline constexpr std::uint8_t kExtFileName = 0x01;  // the file name
inline constexpr std::uint8_t kExtDirectory = 0x02; // the directory, components ended by FFh
inline constexpr std::uint8_t kExtUnixTime = 0x54;  // UNIX modification time, 32-bit LE
inline constexpr std::uint8_t kDirectorySeparator = 0xFF;

// Level-0 extended area of UNIX tools: OS identifier 'U', then the time stamp.
inline constexpr std::uint8_t kOsUnix = 'U';

} // namespace kovax::lzh::layout
