// Builds the bytes of an Extended module (XM, FastTracker II layout) from a plain
// description. Tests of the converter build their modules here, so that each
// fixture shows in code the one thing it is about; fault tests use the overrides
// to write fields that disagree with the data, and XmLayout to cut the file
// inside any part. The example song compiler (examples/) builds its module here too.
//
// Everything the description says is written as it is: nothing is range-checked
// except what cannot be written at all (a text longer than its field, a cell
// vector that does not match the pattern's size), which throws std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::xmbuild {

inline constexpr std::uint8_t kXmKeyOff = 97;           // note value of the key-off note
inline constexpr std::uint8_t kXmSample16Bit = 0x10;    // sample type bit: 16-bit data
inline constexpr std::uint8_t kXmForwardLoop = 0x01;    // sample type bits 0-1: forward loop
inline constexpr std::uint32_t kXmMaxPadding = 1 << 20; // bytes; larger header sizes are refused
// The identification text as FastTracker II writes it. The converter reads the text in
// any letter case, libxmp and openmpt123 only in this one: fixtures they play use it.
inline constexpr std::string_view kXmIdFastTracker = "Extended Module: ";

// One cell of a pattern. 0 in a field means "empty".
struct XmCell {
    std::uint8_t note = 0;       // 1..96 (1 is C-0, 49 is C-4), 97 key-off
    std::uint8_t instrument = 0; // instrument number, 1 is the first
    std::uint8_t volume = 0;     // volume-column byte (10h..50h set volume, 60h..9Fh slides, ...)
    std::uint8_t effect = 0;     // effect number; letters A..Z are 10..35
    std::uint8_t param = 0;      // effect parameter

    bool operator==(const XmCell&) const = default;
};

// How the cells of a pattern are stored.
enum class XmCellForm {
    Auto,      // as FastTracker II writes: packed behind a flag byte 80h|bits, except that a
               // cell with all five fields non-zero takes the 5-byte full form
    AllFull,   // every cell in the 5-byte full form (note byte first)
    AllPacked, // every cell packed, also those with all five fields (6 bytes)
};

struct XmPattern {
    std::uint16_t rows = 64;    // rows of the pattern; also the row-count field unless overridden
    std::uint16_t channels = 4; // cells per row in `cells`; must match the module's channel count
    std::vector<XmCell> cells = std::vector<XmCell>(64 * 4); // rows x channels, row-major
    XmCellForm form = XmCellForm::Auto;                      // how `cells` are encoded
    // Written verbatim as the packed data in place of the cells (an empty vector gives a
    // pattern without stored data, as FastTracker II writes an empty pattern).
    std::optional<std::vector<std::uint8_t>> rawData;
    // Header-length field (default 9). A larger value pads the header with zero bytes up to
    // that length; a smaller one changes only the field and the header stays 9 bytes.
    std::optional<std::uint32_t> headerLengthField;
    std::uint8_t packingType = 0;                 // packing-type field
    std::optional<std::uint16_t> rowsField;       // row-count field (default `rows`)
    std::optional<std::uint16_t> packedSizeField; // packed-size field (default: bytes written)

    // The cell at (row, channel); std::out_of_range outside the pattern.
    XmCell& At(std::size_t row, std::size_t channel);
    const XmCell& At(std::size_t row, std::size_t channel) const;
    // Puts `cell` at (row, channel); std::out_of_range outside the pattern.
    void Set(std::size_t row, std::size_t channel, const XmCell& cell) { At(row, channel) = cell; }
};

struct XmSample {
    // The sample values; the builder stores them delta-coded. 8-bit data come from pcm8 and
    // 16-bit data (type bit 4 set) from pcm16; values in the other vector are refused.
    std::vector<std::int8_t> pcm8;   // 8-bit signed values
    std::vector<std::int16_t> pcm16; // 16-bit signed values, stored as little-endian differences
    std::optional<std::vector<std::uint8_t>> rawData; // stored verbatim instead of the values
    std::optional<std::uint32_t> lengthField;         // stated length (default: the bytes stored)
    std::uint32_t loopStart = 0;                      // loop start in bytes, as stored
    std::uint32_t loopLength = 0;                     // loop length in bytes, as stored
    std::uint8_t volume = 64;                         // default volume, 0..64
    std::int8_t finetune = 0;                         // -128..127
    std::uint8_t type = 0;                            // bits 0-1 loop kind, bit 4 16-bit data
    std::uint8_t panning = 128;                       // 0..255, 128 is the middle
    std::int8_t relativeNote = 0;                     // semitones added to the note
    std::uint8_t reserved = 0; // byte 17 of the header (0 for delta-coded data)
    std::string name;          // at most 22 bytes, padded with zero bytes
};

// Envelope type bits (the volume and the panning envelope alike).
inline constexpr std::uint8_t kXmEnvelopeOn = 0x01;
inline constexpr std::uint8_t kXmEnvelopeSustain = 0x02;
inline constexpr std::uint8_t kXmEnvelopeLoop = 0x04;
inline constexpr std::size_t kXmEnvelopePoints = 12; // points an instrument header holds

// One point of an envelope: at `tick` ticks after the note the envelope has `value`
// (0..64; for panning 32 is the middle).
struct XmEnvelopePoint {
    std::uint16_t tick = 0;
    std::uint16_t value = 0;

    bool operator==(const XmEnvelopePoint&) const = default;
};

// A volume or panning envelope. The default (no points, type 0) writes zero bytes.
struct XmEnvelope {
    std::vector<XmEnvelopePoint> points{};         // at most 12; the unused places are zero
    std::optional<std::uint8_t> pointCountField{}; // number-of-points byte (default points.size())
    std::uint8_t sustainPoint = 0;                 // index of the sustain point
    std::uint8_t loopStart = 0;                    // index of the loop's first point
    std::uint8_t loopEnd = 0;                      // index of the loop's last point
    std::uint8_t type = 0;                         // kXmEnvelopeOn | Sustain | Loop
};

struct XmInstrument {
    std::string name;                           // at most 22 bytes, padded with zero bytes
    std::uint8_t type = 0;                      // instrument-type byte
    std::vector<XmSample> samples;              // written header after header, then data after data
    std::array<std::uint8_t, 96> noteSamples{}; // sample number for each note (samples only)
    // The rest of the 263-byte header, written where the header size holds it (the
    // 33-byte header of an instrument without samples cuts it off). The defaults
    // write zero bytes.
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
    std::uint8_t vibratoSweep = 0; // ticks until the vibrato has its full depth
    std::uint8_t vibratoDepth = 0; // 0..15
    std::uint8_t vibratoRate = 0;  // 0..63
    std::uint16_t fadeout = 0;     // after key-off, taken each tick off a fade volume of 32768
    std::optional<std::uint16_t> sampleCountField; // number-of-samples field (default: samples)
    // Header size: field and bytes written. Default 263 with samples (size, name, type, count,
    // sample header size, note map, envelopes, vibrato, fadeout, reserved) and 33 without
    // (the first 33 of those bytes). An override writes exactly that many header bytes,
    // cutting the optional part or padding with zero bytes (29 and 243 occur in real files).
    std::optional<std::uint32_t> headerSize;
    // Sample-header-size field, and the bytes each sample header takes (cut or zero-padded).
    std::uint32_t sampleHeaderSize = 40;
};

struct XmModule {
    std::string idText = "Extended module: ";     // at most 17 bytes, padded with zero bytes
    std::string name;                             // at most 20 bytes, padded with zero bytes
    std::uint8_t marker = 0x1A;                   // byte 37
    std::string trackerName = "kovax xm builder"; // at most 20 bytes, padded with zero bytes
    std::uint16_t version = 0x0104;               // format version field
    // Header-size field, counted from offset 60. The patterns begin at 60 + this value:
    // the header is padded with zero bytes or cut (276 ends it with the order table at 336).
    std::uint32_t headerSize = 276;
    std::optional<std::uint16_t> songLength;           // song-length field (default: orders.size())
    std::uint16_t restart = 0;                         // restart position
    std::uint16_t channels = 4;                        // channel count
    std::optional<std::uint16_t> patternCountField;    // default patterns.size()
    std::optional<std::uint16_t> instrumentCountField; // default instruments.size()
    std::uint16_t flags = 1;                           // bit 0: linear frequency table
    std::uint16_t tempo = 6;                           // default ticks per row
    std::uint16_t bpm = 125;                           // default beats per minute
    std::vector<std::uint8_t> orders;      // order table, at most 256 entries, the rest zero
    std::vector<XmPattern> patterns;       // all written, whatever the count field says
    std::vector<XmInstrument> instruments; // all written, whatever the count field says
};

// Where each part of a built module begins, in bytes from the start of the file.
struct XmLayout {
    std::vector<std::size_t> patternHeader;             // per pattern: its header
    std::vector<std::size_t> patternData;               // per pattern: its packed data
    std::vector<std::size_t> instrumentHeader;          // per instrument: its header
    std::vector<std::vector<std::size_t>> sampleHeader; // per instrument, per sample
    std::vector<std::vector<std::size_t>> sampleData;   // per instrument, per sample
    std::size_t totalSize = 0;                          // size of the whole file
};

// The bytes of the module; fills `layout` when given.
std::vector<std::uint8_t> BuildXm(const XmModule& module, XmLayout* layout = nullptr);

// A pattern of `rows` empty rows of `channels` cells.
XmPattern EmptyPattern(std::uint16_t rows, std::uint16_t channels = 4);

// The note value of a tracker note name: "C-0" is 1, "C-4" 49, "C#4" 50, "B-7" 96;
// "===" and "off" are the key-off note 97. Anything else throws std::invalid_argument.
std::uint8_t Note(std::string_view name);

} // namespace kovax::xmbuild
