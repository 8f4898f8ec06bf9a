// Test data for the LHA tests: YM-like register streams, and archive members
// built byte by byte (levels 0, 1 and 2) independently of the library's writer.
#pragma once

#include "lzh/lzh.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kovax::test {

using Bytes = std::vector<std::uint8_t>;

// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);

// The kind of the LzhError that `action` throws, or nullopt when it throws none.
std::optional<lzh::ErrorKind> ErrorOf(const std::function<void()>& action);

// `count` bytes from a fixed pseudo-random sequence.
Bytes RandomBytes(std::size_t count, std::uint32_t seed);

// `count` bytes of words drawn at random from `words`: text with matches of
// many lengths and distances.
Bytes WordsFrom(std::initializer_list<const char*> words, std::size_t count, std::uint32_t seed);

// A register dump shaped like an interleaved YM file: 16 register streams of
// `frames` bytes each, with tone periods that follow a repeating melody, volume
// envelopes, a constant mixer and a sparse envelope shape register.
Bytes RegisterLikeData(std::size_t frames, std::uint32_t seed);

// The fields of a member built by hand.
struct HandMember {
    std::string method = "-lh0-";   // five characters
    std::string name;               // file name
    std::string directory;          // levels 1 and 2: a directory extended header when not empty
    Bytes packed;                   // the packed data as stored
    std::uint32_t originalSize = 0; // size after unpacking
    std::uint16_t crc = 0;          // CRC-16 of the unpacked bytes
    std::uint16_t dosTime = 0;      // levels 0 and 1
    std::uint16_t dosDate = 0x5A21; // 2025-01-01
    std::uint32_t unixTime = 1735689600; // level 2: 2025-01-01 00:00 UTC
    Bytes level0Extension;               // level 0: bytes after the CRC (an extended area)
};

// A member (header and packed data) with a level-0, level-1 or level-2 header.
Bytes Level0Member(const HandMember& hand);
Bytes Level1Member(const HandMember& hand);
Bytes Level2Member(const HandMember& hand);

// A stored (-lh0-) member of `content` under `name`, CRC included.
HandMember StoredMember(const std::string& name, const Bytes& content);

// The CRC-16 of LHA, computed bit by bit here so that the tests do not lean on
// the library's table.
std::uint16_t ReferenceCrc16(const Bytes& bytes);

} // namespace kovax::test
