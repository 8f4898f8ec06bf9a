// The pattern unpacker: reads every pattern, decodes the XM cell packing and
// stores each cell as a 5-byte RowCell in the PatternStore.
#include "driver/run.h"

#include <vector>

namespace kovax::xm {

namespace {

constexpr std::size_t kPatternHeaderBytes = 9; // length field, packing type, rows, packed size
constexpr std::uint8_t kPackedFlag = 0x80;     // bit 7 of a cell's first byte: packed form
constexpr std::size_t kCellFields = 5;

// Reads packed cells from one pattern's bytes; never beyond them. A cell that
// the data end inside keeps the bytes that are there, and every cell after the
// end is empty.
struct CellCursor {
    const std::uint8_t* data; // the pattern's packed bytes
    std::size_t size;         // how many there are
    std::size_t at = 0;       // the next byte

    std::uint8_t Take() {
        std::uint8_t byte = at < size ? data[at] : 0;
        ++at;
        return byte;
    }
};

storage::RowCell DecodeCell(CellCursor& cursor) {
    std::uint8_t fields[kCellFields] = {};
    if (cursor.at < cursor.size) {
        std::uint8_t first = cursor.Take();
        if (first & kPackedFlag) {
            // One byte follows for each of bits 0 to 4; bits 5 and 6 mean nothing.
            for (std::size_t bit = 0; bit < kCellFields; ++bit) {
                if (first & (1u << bit)) {
                    fields[bit] = cursor.Take();
                }
            }
        } else {
            fields[0] = first;
            for (std::size_t f = 1; f < kCellFields; ++f) {
                fields[f] = cursor.Take();
            }
        }
    }
    return storage::RowCell{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

} // namespace

UnpackResult UnpackPatterns(Run& run, const std::string& name) {
    const SongInfo& song = run.module.song;
    if (song.patternCount > kMaxPatterns) {
        return UnpackResult::InvalidModule;
    }
    std::vector<std::uint8_t> packed(kPackedBufferBytes);
    platform::File file = platform::OpenForReading(name);
    platform::SeekTo(file, kFirstPatternOffset);

    for (std::uint32_t p = 0; p < song.patternCount; ++p) {
        std::uint8_t raw[kPatternHeaderBytes];
        platform::ReadExact(file, raw);
        PatternHeader header;
        header.headerLength = platform::Le32(std::span<const std::uint8_t, 4>(raw, 4));
        header.packingType = raw[4];
        header.rowCount = platform::Le16(std::span<const std::uint8_t, 2>(raw + 5, 2));
        header.packedSize = platform::Le16(std::span<const std::uint8_t, 2>(raw + 7, 2));
        if (header.rowCount > kMaxRows || header.packedSize > kPackedBufferBytes) {
            platform::Close(file);
            return UnpackResult::InvalidModule;
        }
        platform::ReadExact(file, std::span(packed.data(), header.packedSize));
        run.module.patterns[p] = header;

        CellCursor cursor{packed.data(), header.packedSize};
        for (std::uint32_t row = 0; row < header.rowCount; ++row) {
            for (std::uint32_t channel = 0; channel < song.channelCount; ++channel) {
                storage::StoreCell(run, p, row, channel, DecodeCell(cursor));
            }
        }
    }
    run.module.instrumentStart = static_cast<std::uint32_t>(platform::Position(file));
    platform::Close(file);
    return UnpackResult::Done;
}

} // namespace kovax::xm
