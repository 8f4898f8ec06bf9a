// The steps of ReadModule, each on its own part of the file.
#pragma once

#include "xm/xm.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovax::xm {

// The header of one pattern: length, packing type, rows, packed size.
inline constexpr std::uint32_t kMinPatternHeaderBytes = 9;

// Reads a pattern header at the cursor.
PatternHeader ReadPatternHeader(platform::ByteCursor& module);

// Reads packed cells from one pattern's bytes; never beyond them. A cell that
// the data end inside keeps the bytes that are there, and every cell after the
// end is empty.
struct CellCursor {
    std::span<const std::uint8_t> data; // the pattern's packed bytes
    std::size_t at = 0;                 // the next byte

    std::uint8_t Take() {
        const std::uint8_t byte = at < data.size() ? data[at] : 0;
        ++at;
        return byte;
    }

    // No byte is left: every cell from here on is empty.
    bool AtEnd() const { return at >= data.size(); }
};

// The next cell: behind a flag byte with bit 7 set, the fields its bits 0 to 4
// name; otherwise the five fields in full.
RowCell DecodeCell(CellCursor& cursor);

// Reads the pattern headers and cells from the first pattern on into `store`
// and `headers`; leaves `module` at the first instrument. False when a count
// or size goes beyond what the reader holds.
bool UnpackPatterns(platform::ByteCursor& module, const SongInfo& song,
                    const ChannelChoice& channels, storage::PatternStore& store, Module& into);

// The start of one instrument: up to its sample header size.
struct InstrumentHead {
    std::uint64_t start = 0;      // file offset of the instrument
    std::uint32_t headerSize = 0; // the stated instrument header size
    std::string name;             // the 22 name bytes as stored
    std::uint16_t sampleCount = 0;
    std::uint64_t end = 0; // where the next instrument begins when this one has no samples
};

// What the conversion takes from a sample header.
struct SampleHeader {
    std::uint32_t length = 0;     // data bytes in the file
    std::uint32_t loopStart = 0;  // bytes, as stored
    std::uint32_t loopLength = 0; // bytes, as stored
    std::uint8_t volume = 0;      // default volume as stored
    std::int8_t finetune = 0;     // as stored
    std::uint8_t loopType = 0;    // bits 0-1 of the type: 0 none, 1 forward, 2 ping-pong
    bool sixteenBit = false;      // data are 16-bit deltas
    std::int8_t relativeNote = 0; // as stored
};

// The samples of an instrument that has some: the first one's header and data.
struct InstrumentSamples {
    SampleHeader first;          // the first sample, the one a digidrum is made of
    bool volumeEnvelope = false; // the instrument's volume envelope is on
    std::uint64_t dataStart = 0; // file offset of the first sample's data
    std::uint64_t end = 0;       // where the next instrument begins: after all sample data
};

// Reads the instrument head at the cursor.
InstrumentHead ReadInstrumentHead(platform::ByteCursor& module);

// Reads the sample headers of an instrument whose head says it has samples;
// leaves `module` at the next instrument.
InstrumentSamples ReadInstrumentSamples(platform::ByteCursor& module, const InstrumentHead& head);

// The first sample's length in 8-bit values: 16-bit data give one per value.
std::uint32_t SampleValueCount(const SampleHeader& header);

// The first `count` sample values from `dataStart`, delta-decoded. 16-bit
// data are summed as 16-bit values and their high bytes kept.
std::vector<std::uint8_t> DecodeSample(const platform::ByteCursor& module,
                                       const InstrumentSamples& samples, std::uint32_t count);

// The two console lines every instrument gets: the slot it takes if it has a
// sample, and its name as stored.
void PrintInstrumentLines(platform::Console& console, std::uint16_t slot, const std::string& name);

// Makes the first sample of instrument `instrument` a digidrum slot, as far as
// the slots and the SampleStore have room, with the warning lines of a sample
// that is cut or left out. Reads the sample data from `module` only when the
// instrument gets a slot.
void AssignSlot(std::uint32_t instrument, const std::string& name, const InstrumentSamples& samples,
                const platform::ByteCursor& module, storage::SampleStore& store,
                DigidrumSlots& drums, platform::Console& console);

} // namespace kovax::xm
