// The module reader: the XM song header, the pattern unpacker, the instrument
// reader and the digidrum slot assignment. Everything is read from the
// module's bytes through one bounded cursor; a read past the end is an I/O
// failure of the run (the cursor's end handler throws it).
#pragma once

#include "model/model.h"
#include "platform/byte_cursor.h"
#include "platform/console.h"
#include "storage/storage.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kovax::xm {

// Layout of the XM song header, offsets from the start of the file.
inline constexpr std::size_t kIdTextBytes = 17;        // "Extended module: "
inline constexpr std::size_t kModuleNameBytes = 20;    // at offset 17
inline constexpr std::uint64_t kHeaderSizeOffset = 60; // the song header size counts from here
inline constexpr std::uint32_t kSongFieldBytes = 20;   // the size field and the eight song words

// Where the first pattern header begins: right after the song header.
inline std::uint64_t FirstPatternOffset(const SongInfo& song) {
    return kHeaderSizeOffset + song.headerSize;
}

// The packed data of one pattern hold at most this much, or 6 bytes per cell
// (a flag byte and five fields) where a module of many channels needs more.
inline constexpr std::uint32_t kPackedBufferBytes = 18192;
inline constexpr std::uint32_t kMaxPackedCellBytes = 6;

// The song header, from the start of `module`; nullopt when the file does not
// carry the XM identification text (nothing beyond it is read then).
std::optional<SongInfo> ReadSongHeader(platform::ByteCursor module);

// The patterns into the PatternStore and the instruments into digidrum slots in
// the SampleStore, with the two lines per instrument and the sample warnings
// on `console`. `song` is the header as the driver accepted it (at most 32
// instruments); `channels` says which tracker channel each converter channel
// plays (the cells of the others keep what still matters of them). nullopt
// when the module holds more patterns, rows or packed bytes than the reader
// can hold: an invalid module.
std::optional<Module> ReadModule(platform::ByteCursor module, const SongInfo& song,
                                 const ChannelChoice& channels, storage::ModuleStores& stores,
                                 platform::Console& console);

// The first sample of an instrument as the file holds it, delta-decoded, as
// 16-bit values (8-bit ones times 256); as far as the file holds them.
std::vector<std::int16_t> FirstSampleValues(std::span<const std::uint8_t> module,
                                            const InstrumentInfo& info);

// Sees one cell: pattern, row, tracker channel, and the cell.
using CellVisitor = std::function<void(std::uint16_t pattern, std::uint16_t row,
                                       std::uint16_t channel, const RowCell& cell)>;

// Every cell of every pattern the file holds, in file order, all tracker
// channels, without storing them. Stops quietly where the file ends; a
// pattern's rows stop where its packed data end (the empty cells after them
// are not shown).
void ForEachCell(platform::ByteCursor module, const SongInfo& song, const CellVisitor& visit);

} // namespace kovax::xm
