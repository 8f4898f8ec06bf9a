/*
 * Serialises an XmModule strictly front to back: song header, patterns, then instruments with
 * their samples. No absolute offsets are stored, so nothing is patched afterwards; a reader finds
 * each part from the sizes stated before it. The headers are therefore assembled in buffers of
 * their own, fitted to their stated size and then appended, while the layout records where they
 * land. Optional fields of the description override computed counts and sizes without changing how
 * many patterns, instruments or samples are written, which lets a module contradict itself on
 * purpose.
 */
#include "xmbuild/xm_builder.h"

#include "xmbuild/bytes_out.h"

#include <stdexcept>

namespace kovax::xmbuild {

namespace {

// The XM song header: offsets from the start of the file, sizes in bytes.
constexpr std::size_t kIdTextSize = 17;         // "Extended module: "
constexpr std::size_t kModuleNameSize = 20;     // offset 17
constexpr std::size_t kTrackerNameSize = 20;    // offset 38
// The size field itself lies at 60 and is included in its own count: a header ending at byte 336
// has size 276.
constexpr std::size_t kHeaderSizeOrigin = 60;   // the header-size field counts from here
constexpr std::size_t kOrderTableEntries = 256; // bytes, offset 80 to 336

// Pattern, instrument and sample headers: sizes in bytes.
constexpr std::uint32_t kPatternHeaderLength = 9;    // length, packing, rows, packed size
constexpr std::uint32_t kInstrumentHeaderFull = 263; // with note map, envelopes, reserved
// 4 bytes of size, 22 of name, 1 of type, 2 of sample count and 4 of sample header size make 33.
constexpr std::uint32_t kInstrumentHeaderBare = 33;  // up to the sample-header-size field
constexpr std::size_t kInstrumentNameSize = 22;
constexpr std::size_t kEnvelopePointSize = 4; // tick and value, 16 bits each
constexpr std::size_t kSampleNameSize = 22;

// Full-form cell size and the flag bits of the packed form.
constexpr std::uint8_t kPackedFlag = 0x80;
// The flag bits, from the lowest up, follow the order in which the fields are written.
constexpr std::uint8_t kHasNote = 0x01;
constexpr std::uint8_t kHasInstrument = 0x02;
constexpr std::uint8_t kHasVolume = 0x04;
constexpr std::uint8_t kHasEffect = 0x08;
constexpr std::uint8_t kHasParam = 0x10;

using detail::Append;
using detail::Bytes;
using detail::Put8;
using detail::PutLe16;
using detail::PutLe32;
using detail::PutText;

// Cuts `part` to `size` bytes or pads it with zero bytes.
void FitTo(Bytes& part, std::uint32_t size, const char* what) {
    // The size comes from a 32-bit field of the description, so this cap keeps an extreme value
    // from allocating gigabytes of zeros.
    if (size > kXmMaxPadding) {
        throw std::invalid_argument(std::string(what) + " of " + std::to_string(size) +
                                    " bytes is too large to write; patch the field instead");
    }
    part.resize(size, 0);
}

// Writes one cell in full or packed form. Unlike S3M cells, an empty one still takes a byte (80h),
// because cells carry no channel number and are told apart by position alone.
void PutCell(Bytes& out, const XmCell& cell, XmCellForm form) {
    const bool allFive = cell.note != 0 && cell.instrument != 0 && cell.volume != 0 &&
                         cell.effect != 0 && cell.param != 0;
    // With all five fields set, the full form takes 5 bytes against 6 for flags and fields, so
    // Auto prefers it. AllFull writes zero fields as well. The remaining cases fall through to the
    // packed form.
    if (form == XmCellForm::AllFull || (form == XmCellForm::Auto && allFive)) {
        for (std::uint8_t field :
             {cell.note, cell.instrument, cell.volume, cell.effect, cell.param}) {
            Put8(out, field);
        }
        return;
    }
    // Bit 7 marks a packed cell, distinguishing it from a full one, which starts with its note.
    // Note 49 with instrument 1 gives 80h | 01h | 02h = 83h and the bytes 83 31 01.
    std::uint8_t flags = kPackedFlag;
    flags |= cell.note != 0 ? kHasNote : 0;
    flags |= cell.instrument != 0 ? kHasInstrument : 0;
    flags |= cell.volume != 0 ? kHasVolume : 0;
    flags |= cell.effect != 0 ? kHasEffect : 0;
    flags |= cell.param != 0 ? kHasParam : 0;
    Put8(out, flags);
    for (std::uint8_t field : {cell.note, cell.instrument, cell.volume, cell.effect, cell.param}) {
        if (field != 0) {
            Put8(out, field);
        }
    }
}

// Packs all cells in row order, or hands back raw data without checking the cells beside it. The
// size test uses pattern.rows, not rowsField, so a false row count can be stated for a well-formed
// pattern.
Bytes PackedCells(const XmPattern& pattern, std::size_t index, std::uint16_t channels) {
    if (pattern.rawData) {
        return *pattern.rawData;
    }
    // Widened before multiplying, since the product of two 16-bit values can overflow int.
    const std::size_t wanted = std::size_t{pattern.rows} * channels;
    if (pattern.channels != channels || pattern.cells.size() != wanted) {
        throw std::invalid_argument(
            "pattern " + std::to_string(index) + " holds " + std::to_string(pattern.cells.size()) +
            " cells of " + std::to_string(pattern.channels) + " per row; " +
            std::to_string(pattern.rows) + " rows of the module's " + std::to_string(channels) +
            " channels need " + std::to_string(wanted));
    }
    Bytes packed;
    for (const XmCell& cell : pattern.cells) {
        PutCell(packed, cell, pattern.form);
    }
    return packed;
}

// Appends one pattern, header first, and records both offsets. The cells are packed beforehand
// because the header states their size.
void PutPattern(Bytes& out, const XmPattern& pattern, std::size_t index, std::uint16_t channels,
                XmLayout& layout) {
    const Bytes packed = PackedCells(pattern, index, channels);
    // A computed size must fit the 16-bit field; a given packedSizeField replaces it and so lifts
    // the limit.
    if (packed.size() > 0xFFFF && !pattern.packedSizeField) {
        throw std::invalid_argument("pattern " + std::to_string(index) +
                                    " packs to more than 65535 bytes");
    }
    const std::uint32_t headerLength = pattern.headerLengthField.value_or(kPatternHeaderLength);
    Bytes header;
    PutLe32(header, headerLength);
    Put8(header, pattern.packingType);
    PutLe16(header, pattern.rowsField.value_or(pattern.rows));
    PutLe16(header, pattern.packedSizeField.value_or(static_cast<std::uint16_t>(packed.size())));
    // A longer stated length is honoured with zero bytes, but a shorter one does not cut: the 9
    // bytes are written and only the field differs.
    if (headerLength > kPatternHeaderLength) {
        FitTo(header, headerLength, "pattern header length");
    }
    layout.patternHeader.push_back(out.size());
    Append(out, header);
    layout.patternData.push_back(out.size());
    Append(out, packed);
}

// The stored sample bytes: delta-coded values, or the raw data as given.
Bytes SampleBytes(const XmSample& sample) {
    // Raw data skips both the delta coding and the check of the value width.
    if (sample.rawData) {
        return *sample.rawData;
    }
    const bool is16Bit = (sample.type & kXmSample16Bit) != 0;
    // The type's 16-bit flag picks the vector to encode, so values in the other one are rejected
    // here instead of being silently ignored.
    if (is16Bit ? !sample.pcm8.empty() : !sample.pcm16.empty()) {
        throw std::invalid_argument(is16Bit ? "8-bit values in a 16-bit sample"
                                            : "16-bit values in an 8-bit sample");
    }
    Bytes data;
    if (is16Bit) {
        std::uint16_t previous = 0;
        for (std::int16_t value : sample.pcm16) {
            const auto current = static_cast<std::uint16_t>(value);
            // The difference wraps modulo 65536, as the decoder's running sum does.
            PutLe16(data, static_cast<std::uint16_t>(current - previous));
            previous = current;
        }
    } else {
        // Starting from 0 stores the first value as itself: 10, 13, -128 become 0Ah, 03h and 73h
        // (80h - 0Dh).
        std::uint8_t previous = 0;
        for (std::int8_t value : sample.pcm8) {
            const auto current = static_cast<std::uint8_t>(value);
            // The difference wraps modulo 256, as the decoder's running sum does.
            Put8(data, static_cast<std::uint8_t>(current - previous));
            previous = current;
        }
    }
    return data;
}

// Builds one sample header, 40 bytes before it is cut or padded to `headerSize`. `dataSize` is in
// bytes, so 100 values of 16 bits give a default length of 200.
Bytes SampleHeader(const XmSample& sample, std::size_t dataSize, std::uint32_t headerSize) {
    Bytes header;
    PutLe32(header, sample.lengthField.value_or(static_cast<std::uint32_t>(dataSize)));
    PutLe32(header, sample.loopStart);
    PutLe32(header, sample.loopLength);
    Put8(header, sample.volume);
    Put8(header, static_cast<std::uint8_t>(sample.finetune));
    Put8(header, sample.type);
    Put8(header, sample.panning);
    Put8(header, static_cast<std::uint8_t>(sample.relativeNote));
    Put8(header, sample.reserved);
    PutText(header, sample.name, kSampleNameSize, "sample name");
    FitTo(header, headerSize, "sample header size");
    return header;
}

// The 12 points of an envelope, each tick then value as 16-bit little-endian numbers.
void PutEnvelopePoints(Bytes& out, const XmEnvelope& envelope, const char* what) {
    if (envelope.points.size() > kXmEnvelopePoints) {
        throw std::invalid_argument(std::string("a ") + what + " envelope holds at most 12 points");
    }
    for (const XmEnvelopePoint& point : envelope.points) {
        PutLe16(out, point.tick);
        PutLe16(out, point.value);
    }
    // The point table has a fixed size of 48 bytes, whatever the number of points: 3 points take
    // 12 bytes and 36 zeros follow.
    out.resize(out.size() + (kXmEnvelopePoints - envelope.points.size()) * kEnvelopePointSize, 0);
}

// Appends the instrument header, then the headers of all its samples, then all their data. The
// header is built in full and afterwards fitted to its stated size, so one code path serves both
// the full and the bare form.
void PutInstrument(Bytes& out, const XmInstrument& instrument, XmLayout& layout) {
    // Without samples the default is the bare form, which ends before the note map and envelopes;
    // a given headerSize overrides either choice.
    const std::uint32_t headerSize = instrument.headerSize.value_or(
        instrument.samples.empty() ? kInstrumentHeaderBare : kInstrumentHeaderFull);
    Bytes header;
    PutLe32(header, headerSize);
    PutText(header, instrument.name, kInstrumentNameSize, "instrument name");
    Put8(header, instrument.type);
    PutLe16(header, instrument.sampleCountField.value_or(
                        static_cast<std::uint16_t>(instrument.samples.size())));
    PutLe32(header, instrument.sampleHeaderSize);
    header.insert(header.end(), instrument.noteSamples.begin(), instrument.noteSamples.end());
    PutEnvelopePoints(header, instrument.volumeEnvelope, "volume");
    PutEnvelopePoints(header, instrument.panningEnvelope, "panning");
    const XmEnvelope& volume = instrument.volumeEnvelope;
    const XmEnvelope& panning = instrument.panningEnvelope;
    Put8(header, volume.pointCountField.value_or(static_cast<std::uint8_t>(volume.points.size())));
    Put8(header,
         panning.pointCountField.value_or(static_cast<std::uint8_t>(panning.points.size())));
    // Sustain and loop points are grouped by envelope, volume's three bytes before panning's,
    // whereas the point counts above and the types below alternate between the two.
    for (const XmEnvelope* envelope : {&volume, &panning}) {
        Put8(header, envelope->sustainPoint);
        Put8(header, envelope->loopStart);
        Put8(header, envelope->loopEnd);
    }
    Put8(header, volume.type);
    Put8(header, panning.type);
    Put8(header, instrument.vibratoType);
    Put8(header, instrument.vibratoSweep);
    Put8(header, instrument.vibratoDepth);
    Put8(header, instrument.vibratoRate);
    PutLe16(header, instrument.fadeout);
    header.resize(kInstrumentHeaderFull, 0); // the reserved bytes
    // For the bare form this cuts the 263 bytes back to 33, dropping the note map and everything
    // after it.
    FitTo(header, headerSize, "instrument header size");

    layout.instrumentHeader.push_back(out.size());
    Append(out, header);

    std::vector<Bytes> data;
    for (const XmSample& sample : instrument.samples) {
        // Encoded before any sample header is written, because those headers state the sizes and
        // come ahead of the data.
        data.push_back(SampleBytes(sample));
    }
    // One inner list is added per instrument, even one without samples, so the outer index stays
    // the instrument's number.
    auto& headerOffsets = layout.sampleHeader.emplace_back();
    for (std::size_t i = 0; i < instrument.samples.size(); ++i) {
        headerOffsets.push_back(out.size());
        // The same sampleHeaderSize that the instrument header states is applied to each sample
        // header, so the stated stride and the real one agree.
        Append(out,
               SampleHeader(instrument.samples[i], data[i].size(), instrument.sampleHeaderSize));
    }
    auto& dataOffsets = layout.sampleData.emplace_back();
    for (const Bytes& bytes : data) {
        dataOffsets.push_back(out.size());
        Append(out, bytes);
    }
}

// Assembles everything up to the first pattern. More than 256 orders throw at once, which also
// keeps the padding subtraction below from wrapping around.
Bytes SongHeader(const XmModule& module) {
    if (module.orders.size() > kOrderTableEntries) {
        throw std::invalid_argument("an order table holds at most 256 entries");
    }
    Bytes header;
    PutText(header, module.idText, kIdTextSize, "identification text");
    PutText(header, module.name, kModuleNameSize, "module name");
    Put8(header, module.marker);
    PutText(header, module.trackerName, kTrackerNameSize, "tracker name");
    PutLe16(header, module.version);
    PutLe32(header, module.headerSize);
    // A given songLength changes the number alone; the order table still receives all of the
    // module's orders.
    PutLe16(header, module.songLength.value_or(static_cast<std::uint16_t>(module.orders.size())));
    PutLe16(header, module.restart);
    PutLe16(header, module.channels);
    PutLe16(header,
            module.patternCountField.value_or(static_cast<std::uint16_t>(module.patterns.size())));
    PutLe16(header, module.instrumentCountField.value_or(
                        static_cast<std::uint16_t>(module.instruments.size())));
    PutLe16(header, module.flags);
    PutLe16(header, module.tempo);
    PutLe16(header, module.bpm);
    header.insert(header.end(), module.orders.begin(), module.orders.end());
    header.resize(header.size() + (kOrderTableEntries - module.orders.size()), 0);
    // The patterns begin where the header-size field says, whatever that cuts or leaves.
    if (module.headerSize > kXmMaxPadding) {
        throw std::invalid_argument("module header size too large to write; patch the field");
    }
    // A headerSize of 276 gives 60 + 276 = 336 bytes, exactly the end of the order table. A
    // smaller one cuts entries off its end, a larger one adds zeros before the patterns.
    header.resize(kHeaderSizeOrigin + module.headerSize, 0);
    return header;
}

} // namespace

namespace {

// The real size of `cells` is passed along as well, since rows, channels and cells can be set
// independently of each other.
std::size_t CellIndex(const XmPattern& pattern, std::size_t row, std::size_t channel) {
    return detail::CellIndex(pattern.rows, pattern.channels, pattern.cells.size(), row, channel);
}

} // namespace

XmCell& XmPattern::At(std::size_t row, std::size_t channel) {
    return cells[CellIndex(*this, row, channel)];
}

const XmCell& XmPattern::At(std::size_t row, std::size_t channel) const {
    return cells[CellIndex(*this, row, channel)];
}

// Clears the layout before use, so a reused one does not accumulate offsets. Patterns must precede
// instruments, the order in which an XM reader walks the file.
std::vector<std::uint8_t> BuildXm(const XmModule& module, XmLayout* layout) {
    XmLayout local;
    XmLayout& where = layout != nullptr ? *layout : local;
    where = XmLayout{};

    Bytes out = SongHeader(module);
    for (std::size_t i = 0; i < module.patterns.size(); ++i) {
        PutPattern(out, module.patterns[i], i, module.channels, where);
    }
    for (const XmInstrument& instrument : module.instruments) {
        PutInstrument(out, instrument, where);
    }
    where.totalSize = out.size();
    return out;
}

// Sets rows, channels and the cell count together, which is the agreement PackedCells checks for.
XmPattern EmptyPattern(std::uint16_t rows, std::uint16_t channels) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.channels = channels;
    pattern.cells.assign(std::size_t{rows} * channels, XmCell{});
    return pattern;
}

// Cell notes start at 1 because 0 means no note: "C-0" is semitone 0 and gives 1, "B-7" is 95 and
// gives 96. Both spellings of key-off are matched first, as they are not note names.
std::uint8_t Note(std::string_view name) {
    if (name == "===" || name == "off") {
        return kXmKeyOff;
    }
    constexpr int kTopOctave = 7;
    const std::optional<int> semitone = detail::NoteSemitone(name, kTopOctave);
    if (!semitone) {
        detail::NotANote(name);
    }
    return static_cast<std::uint8_t>(*semitone + 1);
}

} // namespace kovax::xmbuild
