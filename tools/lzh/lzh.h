// LHA member headers and the -lh5- codec, on bytes in memory or streamed.
//
// Writing: every member is packed with -lh5- behind a "generic" level-0 header
// (no extended area), the one form that YM players unpack. Reading: headers of
// levels 0, 1 and 2, and the methods -lh0- (stored), -lh4-, -lh5-, -lh6- and
// -lh7-. Every read is bounded by the bytes it was given: damaged input throws
// an LzhError and never reads outside its buffer or writes more than the
// member's stated original size. Archives as a whole are in lzh/archive.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::lzh {

// ---------------------------------------------------------------- errors

enum class ErrorKind {
    Truncated,         // the bytes end inside a header or a packed stream
    Damaged,           // a field, a code table or a match that cannot be right
    UnsupportedMethod, // a member packed with a method this library does not unpack
    UnsupportedLevel,  // a header level other than 0, 1 and 2
    CrcMismatch,       // the unpacked bytes do not have the stored CRC-16
    BadMember,         // a member that cannot be written (its name, its size)
    NotAnArchive,      // the bytes do not begin with a member header
};

class LzhError : public std::runtime_error {
public:
    LzhError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_; // what went wrong, for callers that react to one kind
};

// A member name as every message shows it: control characters (C0, DEL and
// C1, as platform::ShowControls finds them) as '?', so that a name cannot play
// tricks on a terminal.
std::string ShownName(std::string_view name);

// ---------------------------------------------------------------- CRC-16

// The CRC-16 of LHA: polynomial A001h (8005h reflected), start value 0, no final
// inversion. Pass the previous result as `crc` to continue over more bytes.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// ---------------------------------------------------------------- time stamps

// An MS-DOS time stamp as level-0 and level-1 headers store it (local time).
struct DosStamp {
    std::uint16_t time = 0; // hour << 11 | minute << 5 | second / 2
    std::uint16_t date = 0; // (year - 1980) << 9 | month << 5 | day
};

// The local time of `t` as a DOS stamp. Times before 1980 give 1 January 1980
// and times after 2107 give the last stamp of 2107, the range the fields hold.
DosStamp ToDosStamp(std::time_t t);

// The moment a DOS stamp names, read as local time.
std::time_t FromDosStamp(DosStamp stamp);

// ---------------------------------------------------------------- methods

enum class Method {
    Stored,      // -lh0-: the bytes as they are
    Lh4,         // -lh4-: static Huffman LZ with a 4 KB window
    Lh5,         // -lh5-: the same with an 8 KB window
    Lh6,         // -lh6-: 32 KB window
    Lh7,         // -lh7-: 64 KB window
    Directory,   // -lhd-: a directory entry without data
    Unsupported, // any other method identifier
};

// The method named by a five-character identifier such as "-lh5-".
Method MethodFromId(std::string_view id);

// ---------------------------------------------------------------- headers

// Layout of the generic level-0 header that this library writes.
inline constexpr std::size_t kLevel0FixedLength = 22; // bytes counted by the size byte, name aside
inline constexpr std::size_t kMaxLevel0NameLength = 255 - kLevel0FixedLength; // 233 bytes
inline constexpr std::uint8_t kArchiveAttribute = 0x20; // MS-DOS "archive" bit, as DOS tools set
inline constexpr std::uint8_t kEndOfArchive = 0;        // the byte after the last member
// The longest header this library reads: a level-1 header may chain any
// number of extended headers, and a damaged one must not claim all memory.
inline constexpr std::size_t kMaxHeaderLength = std::size_t{1} << 20; // bytes

// A member header as read from an archive, whatever its level.
struct MemberHeader {
    std::uint8_t level = 0;               // header level: 0, 1 or 2
    std::string methodId;                 // the five-character method, e.g. "-lh5-"
    std::uint32_t packedSize = 0;         // bytes of packed data after the header
    std::uint32_t originalSize = 0;       // bytes after unpacking
    std::string name;                     // file name as stored; levels 1 and 2 put the
                                          // directory of an extended header in front, '/' separated
    std::uint16_t crc = 0;                // CRC-16 of the unpacked bytes
    std::uint8_t attribute = 0;           // MS-DOS attribute byte (level 0 and 1)
    std::uint8_t osId = 0;                // operating-system identifier, 0 when the header has none
    DosStamp dosStamp;                    // modification time of levels 0 and 1 (local time)
    std::optional<std::int64_t> unixTime; // modification time of level 2 or a UNIX
                                          // extension, seconds since 1970 (UTC)
    std::size_t headerLength = 0;         // bytes from the header's first byte to the packed data
};

// The fields of a generic level-0 header.
struct Level0Fields {
    std::string_view methodId;      // five characters, "-lh5-" for what we write
    std::uint32_t packedSize = 0;   // bytes of packed data that follow the header
    std::uint32_t originalSize = 0; // bytes of the file
    DosStamp stamp;                 // the file's modification time
    std::string_view name;          // the member name: 1 to 233 bytes, no directory
    std::uint16_t crc = 0;          // CRC-16 of the file's bytes
};

// The bytes of a generic level-0 header (24 + name length bytes): header-size
// byte 22 + name length, checksum, method, sizes, stamp, attribute 20h, level 0,
// name, CRC-16, and no extended area. Throws BadMember for an empty name, a name
// longer than 233 bytes, a name holding '/' or '\\', or a method identifier
// that is not five characters.
std::vector<std::uint8_t> WriteLevel0Header(const Level0Fields& fields);

// Reads the member header at the start of `bytes`; nullopt at the end of the
// archive (no bytes left, or the end byte 0).
std::optional<MemberHeader> ReadHeader(std::span<const std::uint8_t> bytes);

// How long the header at the start of `prefix` is, as far as these bytes
// tell: more than prefix.size() while more bytes are needed to know, at most
// kMaxHeaderLength (beyond, the header is Damaged). For an end byte or a level
// that is not read, the bytes at hand suffice for ReadHeader() to say so.
std::size_t HeaderLength(std::span<const std::uint8_t> prefix);

// True when `bytes` (at least 7 of them) begin like a member header: a method
// identifier "-xxx-" after the size and checksum bytes.
bool LooksLikeHeader(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------- streams

// Where bytes go piece by piece: packed data, unpacked data, archives.
class ByteSink {
public:
    virtual void Put(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Where bytes come from piece by piece.
class ByteSource {
public:
    // Fills the front of `out` and gives how many bytes it got; 0 only at the end.
    virtual std::size_t Read(std::span<std::uint8_t> out) = 0;

protected:
    ~ByteSource() = default;
};

// Collects what it is given in memory.
class VectorSink final : public ByteSink {
public:
    void Put(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_; // everything so far
};

// Hands out bytes held in memory.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_; // what is left to hand out
};

// ---------------------------------------------------------------- codec

// The -lh5- stream of `data` (see Lh5Encoder in lzh/lh5_encoder.h, which packs
// a stream as it comes).
std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data);

// Unpacks `packed` with `method` into exactly `originalSize` bytes.
std::vector<std::uint8_t> Decode(Method method, std::span<const std::uint8_t> packed,
                                 std::uint32_t originalSize);

// Unpacks the next `packedSize` bytes of `in` with `method` into exactly
// `originalSize` bytes, handed to `out` piece by piece. It holds a window and
// a buffer, never the member: a stated size costs nothing until it is produced.
void Decode(Method method, ByteSource& in, std::uint64_t packedSize, std::uint32_t originalSize,
            ByteSink& out);

} // namespace kovax::lzh
