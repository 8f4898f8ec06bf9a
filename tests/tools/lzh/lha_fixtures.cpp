/*
 * Builds LHA members and sample data for the tests without calling the library's writer or CRC.
 * The three member builders share one pattern: leave room for the size and check fields, append
 * the other fields in little-endian order, fill in the reserved bytes once the length is known,
 * then append the packed data. That order matters, because sums and CRCs must cover the header
 * alone. Levels 1 and 2 also link extended headers into a chain. The data generators depend only
 * on their arguments, so a failure can be repeated.
 */
#include "tools/lzh/lha_fixtures.h"

#include <cmath>
#include <random>

namespace kovax::test {

namespace {

// Keeps only the low 16 bits of `v`, low byte first: 0x1234 becomes 34 12.
void PutLe16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(Bytes& out, std::uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

void Append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The sum modulo 256. Callers pass 2 to leave out the size and checksum bytes, and must call it
// before anything the checksum does not cover is appended.
std::uint8_t ByteSum(const Bytes& bytes, std::size_t from) {
    unsigned sum = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(sum);
}

// One extended header: type, data, and the size of the next one (patched later).
Bytes Extension(std::uint8_t type, const Bytes& data) {
    // The length counts the type byte and the trailing size field as well, so two bytes of data
    // make an extension of 5.
    Bytes ext(1 + data.size() + 2, 0);
    ext[0] = type;
    for (std::size_t i = 0; i < data.size(); ++i) {
        ext[1 + i] = data[i];
    }
    return ext;
}

// Chains `exts`: each one's last two bytes give the size of the one after it.
Bytes Chain(std::vector<Bytes> exts) {
    Bytes out;
    for (std::size_t i = 0; i < exts.size(); ++i) {
        // A size of 0 in the last extension ends the chain. The size of the first one is not
        // written here; the member builder puts it at the end of the base header.
        const std::size_t next = i + 1 < exts.size() ? exts[i + 1].size() : 0;
        exts[i][exts[i].size() - 2] = static_cast<std::uint8_t>(next);
        exts[i][exts[i].size() - 1] = static_cast<std::uint8_t>(next >> 8);
        out.insert(out.end(), exts[i].begin(), exts[i].end());
    }
    return out;
}

// Path parts are separated and ended by 0xFF in place of '/', so "dir/sub" becomes 8 bytes: d, i,
// r, 0xFF, s, u, b, 0xFF.
Bytes DirectoryData(const std::string& directory) {
    Bytes data;
    for (char c : directory) {
        data.push_back(c == '/' ? 0xFF : static_cast<std::uint8_t>(c));
    }
    data.push_back(0xFF);
    return data;
}

} // namespace

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// An exception that is not an LzhError passes through to the test, which then fails instead of
// seeing nullopt.
std::optional<lzh::ErrorKind> ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const lzh::LzhError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The standard fixes the sequence of mt19937 for a seed, and no library distribution is involved,
// so the bytes are the same on every platform.
Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator() >> 24);
    }
    return bytes;
}

// `words` needs at least one entry, and at least one that is not empty, or the loop could not
// reach `count`. The final resize may cut the last word short.
Bytes WordsFrom(std::initializer_list<const char*> words, std::size_t count, std::uint32_t seed) {
    const std::vector<std::string> vocabulary(words.begin(), words.end());
    std::mt19937 generator(seed);
    Bytes bytes;
    while (bytes.size() < count) {
        const std::string& word = vocabulary[generator() % vocabulary.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(count);
    return bytes;
}

// The result has 16 * `frames` bytes. The melody repeats after 32 * 6 = 192 frames, which gives
// the packer long matches within a stream. Registers 14 and 15 stay zero throughout.
Bytes RegisterLikeData(std::size_t frames, std::uint32_t seed) {
    std::mt19937 generator(seed);
    // A melody of 32 notes, one note every 6 frames, played again and again.
    std::vector<unsigned> melody(32);
    for (auto& note : melody) {
        // Periods run from 0x100 to 0x3FF, so they need both a low and a high register.
        note = 0x100 + (generator() % 0x300);
    }
    std::vector<Bytes> registers(16, Bytes(frames, 0));
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t step = f / 6;
        for (int voice = 0; voice < 3; ++voice) {
            // The voices play the same melody 8 notes apart, and each shift halves the period: a
            // note of 0x200 is 0x100 for voice 1 and 0x80 for voice 2.
            const unsigned period =
                melody[(step + static_cast<std::size_t>(voice) * 8) % 32] >> voice;
            registers[static_cast<std::size_t>(2 * voice)][f] = static_cast<std::uint8_t>(period);
            registers[static_cast<std::size_t>(2 * voice + 1)][f] =
                static_cast<std::uint8_t>(period >> 8);
            // A volume that decays over each note.
            registers[static_cast<std::size_t>(8 + voice)][f] =
                static_cast<std::uint8_t>(15 - (f % 6) * 2);
        }
        registers[6][f] = static_cast<std::uint8_t>(step % 4 == 0 ? 0x1F : 0x05);
        registers[7][f] = 0x38;
        registers[11][f] = 0x00;
        registers[12][f] = 0x10;
        registers[13][f] = static_cast<std::uint8_t>(f % 96 == 0 ? 0x0E : 0xFF);
    }
    // Written register by register, all frames of one before the next, so that similar values lie
    // side by side.
    Bytes data;
    for (const Bytes& r : registers) {
        data.insert(data.end(), r.begin(), r.end());
    }
    return data;
}

// `directory` is not used at this level. The name and the extension together may take at most 233
// bytes; beyond that the one-byte size would wrap.
Bytes Level0Member(const HandMember& hand) {
    Bytes header{0, 0};
    Append(header, hand.method);
    PutLe32(header, static_cast<std::uint32_t>(hand.packed.size()));
    PutLe32(header, hand.originalSize);
    PutLe16(header, hand.dosTime);
    PutLe16(header, hand.dosDate);
    header.push_back(0x20);
    header.push_back(0);
    header.push_back(static_cast<std::uint8_t>(hand.name.size()));
    Append(header, hand.name);
    PutLe16(header, hand.crc);
    header.insert(header.end(), hand.level0Extension.begin(), hand.level0Extension.end());
    header[0] = static_cast<std::uint8_t>(header.size() - 2);
    header[1] = ByteSum(header, 2);
    header.insert(header.end(), hand.packed.begin(), hand.packed.end());
    return header;
}

Bytes Level1Member(const HandMember& hand) {
    std::vector<Bytes> exts;
    if (!hand.directory.empty()) {
        exts.push_back(Extension(0x02, DirectoryData(hand.directory)));
    }
    const Bytes chain = Chain(exts);
    Bytes header{0, 0};
    Append(header, hand.method);
    // This level's size field counts the extended headers along with the data: 1 byte of data and
    // a 5-byte extension give 6.
    PutLe32(header, static_cast<std::uint32_t>(hand.packed.size() + chain.size()));
    PutLe32(header, hand.originalSize);
    PutLe16(header, hand.dosTime);
    PutLe16(header, hand.dosDate);
    header.push_back(0x20);
    header.push_back(1);
    header.push_back(static_cast<std::uint8_t>(hand.name.size()));
    Append(header, hand.name);
    PutLe16(header, hand.crc);
    header.push_back('U');
    PutLe16(header, exts.empty() ? 0 : static_cast<std::uint32_t>(exts[0].size()));
    // Size and checksum are set before the chain goes in, so they describe the base header only.
    header[0] = static_cast<std::uint8_t>(header.size() - 2);
    header[1] = ByteSum(header, 2);
    header.insert(header.end(), chain.begin(), chain.end());
    header.insert(header.end(), hand.packed.begin(), hand.packed.end());
    return header;
}

Bytes Level2Member(const HandMember& hand) {
    std::vector<Bytes> exts;
    // This must stay first: the base fields fill 26 bytes, so after the type byte its two data
    // bytes land at offsets 27 and 28, where the header CRC is stored below.
    exts.push_back(Extension(0x00, Bytes{0, 0}));
    Bytes name(hand.name.begin(), hand.name.end());
    exts.push_back(Extension(0x01, name));
    if (!hand.directory.empty()) {
        exts.push_back(Extension(0x02, DirectoryData(hand.directory)));
    }
    const Bytes chain = Chain(exts);
    Bytes header{0, 0};
    Append(header, hand.method);
    // Unlike level 1, the chain is not counted here, because the header size already includes it.
    PutLe32(header, static_cast<std::uint32_t>(hand.packed.size()));
    PutLe32(header, hand.originalSize);
    PutLe32(header, hand.unixTime);
    header.push_back(0x20);
    header.push_back(2);
    PutLe16(header, hand.crc);
    header.push_back('U');
    PutLe16(header, static_cast<std::uint32_t>(exts[0].size()));
    header.insert(header.end(), chain.begin(), chain.end());
    // Writers pad a header whose size would have a zero low byte, since a
    // zero first byte reads as the end of the archive.
    if ((header.size() & 0xFF) == 0) {
        // A header of 256 bytes becomes 257, whose low byte is 1. The extra byte lies after the
        // chain but counts in both the size and the CRC.
        header.push_back(0);
    }
    // The size here is that of the whole header, these two bytes included, and it is set before
    // the CRC because the CRC covers it.
    header[0] = static_cast<std::uint8_t>(header.size());
    header[1] = static_cast<std::uint8_t>(header.size() >> 8);
    // The header CRC covers the whole header with its own field zero.
    const std::uint16_t crc = ReferenceCrc16(header);
    header[27] = static_cast<std::uint8_t>(crc);
    header[28] = static_cast<std::uint8_t>(crc >> 8);
    header.insert(header.end(), hand.packed.begin(), hand.packed.end());
    return header;
}

// Stored data is its own unpacked form, so both sizes are equal and the CRC is taken straight from
// the packed bytes.
HandMember StoredMember(const std::string& name, const Bytes& content) {
    HandMember hand;
    hand.name = name;
    hand.packed = content;
    hand.originalSize = static_cast<std::uint32_t>(content.size());
    hand.crc = ReferenceCrc16(content);
    return hand;
}

// Works from the lowest bit up, starting at 0 and with no final inversion, so empty input gives 0.
// The single byte 0x80 is shifted seven times down to 1, and the eighth step turns that into
// 0xA001.
std::uint16_t ReferenceCrc16(const Bytes& bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

} // namespace kovax::test
