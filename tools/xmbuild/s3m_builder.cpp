/*
 * Serialises an S3mModule into one growing byte vector, front to back. BuildS3m writes the header
 * and order list, then reserves zeroed pointer tables, because the places of the instruments and
 * patterns are not known yet. As each of those parts is padded to a paragraph and appended, its
 * offset goes into the layout and its paragraph number is patched back into the table. Sample
 * bytes are encoded early, since the instrument headers state their size, but appended last, when
 * the pointer inside each instrument header is filled in. The layout also steers the build: later
 * steps read offsets that earlier ones recorded there.
 */
#include "xmbuild/s3m_builder.h"

#include "xmbuild/bytes_out.h"

#include <stdexcept>

namespace kovax::xmbuild {

namespace {

using detail::Bytes;
using detail::PatchLe16;
using detail::Put8;
using detail::PutLe16;
using detail::PutLe32;
using detail::PutText;

// The song header: offsets from the start of the file, sizes in bytes.
constexpr std::size_t kNameSize = 28;     // offset 0, a zero byte included
constexpr std::uint8_t kEndOfText = 0x1A; // offset 28
constexpr std::uint8_t kModuleType = 16;  // offset 29: Scream Tracker 3 module
constexpr std::size_t kHeaderSize = 96;   // up to the order list
constexpr std::size_t kParagraph = 16;    // parapointers count these

// Instrument header: sizes in bytes.
constexpr std::size_t kFileNameSize = 12;
constexpr std::size_t kInstrumentNameSize = 28; // a zero byte included
constexpr std::size_t kInstrumentHeaderSize = 80;

// Name, marker, type, reserved; six counts and words; "SCRM"; six bytes, reserved,
// special; the channel settings.
static_assert(kHeaderSize == kNameSize + 4 + 12 + 4 + 16 + kS3mChannelSlots);
// Type, file name, data pointer; length and loop; volume to flags; C2Spd;
// internal; name; "SCRS".
static_assert(kInstrumentHeaderSize ==
              1 + kFileNameSize + 3 + 12 + 4 + 4 + 12 + kInstrumentNameSize + 4);

// Packed cells: the "what" byte holds the channel and the parts that follow.
constexpr std::uint8_t kEndOfRow = 0;
// The low five bits of the byte hold the channel (0 to 31), so the three flags start at bit 5.
constexpr std::uint8_t kHasNoteAndInstrument = 0x20;
constexpr std::uint8_t kHasVolume = 0x40;
constexpr std::uint8_t kHasCommand = 0x80;

// Channel-setting values: 0..7 the left channels L1..L8, 8..15 the right ones R1..R8.
constexpr std::uint8_t kRightChannels = 8;
constexpr std::uint8_t kUnusedChannel = 0xFF;
constexpr std::uint16_t kMaxPcmChannels = 16;

// Compared with the module's sampleFormat; a format other than 2 stores the signed bytes
// unchanged.
constexpr std::uint16_t kUnsignedSamples = 2;
constexpr std::uint8_t kSignFlip = 0x80; // signed to unsigned 8-bit: the top bit flipped

// Decides whether a cell takes up any bytes. Volume counts by presence, so a stated volume of 0 is
// still written, while an info value without a command is dropped.
bool IsEmpty(const S3mCell& cell) {
    return cell.note == kS3mNoNote && cell.instrument == 0 && !cell.volume && cell.command == 0;
}

// Packs the cells row by row, without the length word, which BuildS3m puts in front. Raw data is
// returned before the size check, so the cells beside it may disagree with the module. `index`
// serves the error message alone. A pattern of empty cells packs to 64 zero bytes, one per row.
Bytes PackedCells(const S3mPattern& pattern, std::size_t index, std::uint16_t channels) {
    if (pattern.rawData) {
        return *pattern.rawData;
    }
    const std::size_t wanted = std::size_t{kS3mRows} * channels;
    // The row width is tested besides the total, because the loop below indexes with the module's
    // channel count and would mix up rows of another width.
    if (pattern.channels != channels || pattern.cells.size() != wanted) {
        throw std::invalid_argument(
            "pattern " + std::to_string(index) + " holds " + std::to_string(pattern.cells.size()) +
            " cells of " + std::to_string(pattern.channels) + " per row; 64 rows of the module's " +
            std::to_string(channels) + " channels need " + std::to_string(wanted));
    }
    Bytes packed;
    for (std::size_t row = 0; row < kS3mRows; ++row) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const S3mCell& cell = pattern.cells[row * channels + channel];
            if (IsEmpty(cell)) {
                // A skipped cell needs no placeholder, since the written ones name their channel.
                // Writing an empty cell of channel 0 would give a "what" byte of 0, which reads as
                // the end of the row.
                continue;
            }
            const bool noteOrInstrument = cell.note != kS3mNoNote || cell.instrument != 0;
            // Channel 2 with note 40h, instrument 1 and volume 32 gives 02h | 20h | 40h = 62h, so
            // the cell becomes the bytes 62 40 01 20.
            std::uint8_t what = static_cast<std::uint8_t>(channel);
            what |= noteOrInstrument ? kHasNoteAndInstrument : 0;
            what |= cell.volume ? kHasVolume : 0;
            what |= cell.command != 0 ? kHasCommand : 0;
            Put8(packed, what);
            // Note and instrument share one flag, so both bytes go out when either is set: an
            // instrument alone is preceded by note 255, a note alone is followed by instrument 0.
            if (noteOrInstrument) {
                Put8(packed, cell.note);
                Put8(packed, cell.instrument);
            }
            if (cell.volume) {
                Put8(packed, *cell.volume);
            }
            if (cell.command != 0) {
                Put8(packed, cell.command);
                Put8(packed, cell.info);
            }
        }
        Put8(packed, kEndOfRow);
    }
    return packed;
}

// Settings given by the module are returned untouched and bypass the check of the channel count.
std::array<std::uint8_t, kS3mChannelSlots> ChannelSettings(const S3mModule& module) {
    if (module.channelSettings) {
        return *module.channelSettings;
    }
    if (module.channels < 1 || module.channels > kMaxPcmChannels) {
        throw std::invalid_argument("an S3M holds 1 to 16 sample channels, not " +
                                    std::to_string(module.channels));
    }
    std::array<std::uint8_t, kS3mChannelSlots> settings{};
    settings.fill(kUnusedChannel);
    for (std::uint16_t channel = 0; channel < module.channels; ++channel) {
        // Even channels go left and odd ones right: 0, 1, 2, 3 become 0, 8, 1, 9. Channel 15
        // becomes 7 + 8 = 15 (R8), the last sample-channel value, which is why 16 is the limit.
        settings[channel] = static_cast<std::uint8_t>(channel / 2 + (channel % 2) * kRightChannels);
    }
    return settings;
}

// The stored sample bytes: signed values as they are, or with the top bit
// flipped for unsigned data.
Bytes SampleBytes(const S3mInstrument& instrument, std::uint16_t sampleFormat) {
    Bytes data;
    for (std::int8_t value : instrument.pcm) {
        const auto byte = static_cast<std::uint8_t>(value);
        // Flipping the top bit adds 128 to the signed value: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255.
        data.push_back(sampleFormat == kUnsignedSamples ? byte ^ kSignFlip : byte);
    }
    return data;
}

// A parapointer to `offset`, which lies on a paragraph.
std::uint32_t Paragraphs(std::size_t offset, std::uint32_t limit, const char* what) {
    // The division is exact because the callers pad `out` to a paragraph first. A limit of FFFFh
    // reaches byte 1048560, one of FFFFFFh byte 268435440.
    const std::size_t paragraphs = offset / kParagraph;
    if (paragraphs > limit) {
        throw std::invalid_argument(std::string(what) + " at byte " + std::to_string(offset) +
                                    " is beyond a parapointer's reach");
    }
    return static_cast<std::uint32_t>(paragraphs);
}

// Appends the 80 header bytes. `dataSize` is the size of the encoded data; it supplies the default
// length and decides the default GUS word.
void PutInstrumentHeader(Bytes& out, const S3mInstrument& instrument, std::size_t dataSize) {
    Put8(out, instrument.type);
    PutText(out, instrument.fileName, kFileNameSize, "DOS file name");
    out.resize(out.size() + 3, 0); // the data's parapointer, filled in when its place is known
    // A stated length changes this number alone; the sample data is still written whole.
    PutLe32(out, instrument.lengthField.value_or(static_cast<std::uint32_t>(dataSize)));
    PutLe32(out, instrument.loopStart);
    PutLe32(out, instrument.loopEnd);
    Put8(out, instrument.volume);
    Put8(out, 0); // reserved
    Put8(out, 0); // packing: none
    Put8(out, instrument.flags);
    PutLe32(out, instrument.c2spd);
    // The player's in-memory fields: 4 reserved bytes, the GUS address, 6 more bytes.
    PutLe32(out, 0);
    PutLe16(out, instrument.gusAddressField.value_or(dataSize > 0 ? 1 : 0));
    out.resize(out.size() + 6, 0);
    // The last argument limits the text to 27 bytes, so the 28-byte field keeps its closing zero.
    PutText(out, instrument.name, kInstrumentNameSize, "instrument name", kInstrumentNameSize - 1);
    out.insert(out.end(), {'S', 'C', 'R', 'S'});
}

std::size_t CellIndex(const S3mPattern& pattern, std::size_t row, std::size_t channel) {
    return detail::CellIndex(kS3mRows, pattern.channels, pattern.cells.size(), row, channel);
}

} // namespace

S3mCell& S3mPattern::At(std::size_t row, std::size_t channel) {
    return cells[CellIndex(*this, row, channel)];
}

const S3mCell& S3mPattern::At(std::size_t row, std::size_t channel) const {
    return cells[CellIndex(*this, row, channel)];
}

// A given layout is cleared first, so one used before does not keep old offsets. If the build
// throws, it is left cleared or partly filled.
std::vector<std::uint8_t> BuildS3m(const S3mModule& module, S3mLayout* layout) {
    S3mLayout local;
    S3mLayout& where = layout != nullptr ? *layout : local;
    where = S3mLayout{};
    const auto settings = ChannelSettings(module);

    Bytes out;
    PutText(out, module.name, kNameSize, "module name", kNameSize - 1);
    Put8(out, kEndOfText);
    Put8(out, kModuleType);
    PutLe16(out, 0); // reserved
    PutLe16(out, static_cast<std::uint16_t>(module.orders.size()));
    PutLe16(out, static_cast<std::uint16_t>(module.instruments.size()));
    PutLe16(out, static_cast<std::uint16_t>(module.patterns.size()));
    PutLe16(out, module.flags);
    PutLe16(out, module.trackerVersion);
    PutLe16(out, module.sampleFormat);
    out.insert(out.end(), {'S', 'C', 'R', 'M'});
    Put8(out, module.globalVolume);
    Put8(out, module.initialSpeed);
    Put8(out, module.initialTempo);
    Put8(out, module.masterVolume);
    Put8(out, module.ultraClickRemoval);
    Put8(out, 0);                  // default panning: no pan table follows
    out.resize(out.size() + 8, 0); // reserved
    PutLe16(out, 0);               // no special data
    out.insert(out.end(), settings.begin(), settings.end());

    where.orders = out.size();
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    where.instrumentPointers = out.size();
    // With 3 orders, 2 instruments and 1 pattern the tables end at 96 + 3 + 4 + 2 = 105. The first
    // instrument is then padded to byte 112 and its pointer becomes 7.
    out.resize(out.size() + 2 * module.instruments.size(), 0);
    where.patternPointers = out.size();
    out.resize(out.size() + 2 * module.patterns.size(), 0);

    std::vector<Bytes> data;
    for (std::size_t i = 0; i < module.instruments.size(); ++i) {
        const S3mInstrument& instrument = module.instruments[i];
        data.push_back(SampleBytes(instrument, module.sampleFormat));
        // Padding has to come before the offset is recorded and patched, or both would point into
        // the filler.
        detail::PadTo(out, kParagraph);
        where.instrument.push_back(out.size());
        PatchLe16(out, where.instrumentPointers + 2 * i,
                  static_cast<std::uint16_t>(Paragraphs(out.size(), 0xFFFF, "an instrument")));
        PutInstrumentHeader(out, instrument, data.back().size());
    }
    for (std::size_t i = 0; i < module.patterns.size(); ++i) {
        const S3mPattern& pattern = module.patterns[i];
        const Bytes packed = PackedCells(pattern, i, module.channels);
        detail::PadTo(out, kParagraph);
        where.pattern.push_back(out.size());
        PatchLe16(out, where.patternPointers + 2 * i,
                  static_cast<std::uint16_t>(Paragraphs(out.size(), 0xFFFF, "a pattern")));
        // The length word counts itself, so 65533 packed bytes are the most it can state. A given
        // lengthField replaces the computed value and lifts this check.
        if (packed.size() + 2 > 0xFFFF && !pattern.lengthField) {
            throw std::invalid_argument("pattern " + std::to_string(i) +
                                        " packs to more than 65535 bytes");
        }
        PutLe16(out, pattern.lengthField.value_or(static_cast<std::uint16_t>(packed.size() + 2)));
        detail::Append(out, packed);
    }
    // An instrument without data also gets a pointer and a layout entry, so sampleData keeps the
    // same indexes as the instruments.
    for (std::size_t i = 0; i < data.size(); ++i) {
        detail::PadTo(out, kParagraph);
        where.sampleData.push_back(out.size());
        // The data's parapointer has 24 bits: the high byte first, then the low word.
        const std::uint32_t paragraphs = Paragraphs(out.size(), 0xFFFFFF, "sample data");
        // The pointer field follows the type byte and the 12-byte file name, 13 bytes into the
        // instrument header.
        const std::size_t pointer = where.instrument[i] + 1 + kFileNameSize;
        // Paragraph 12345h is stored as 01 45 23.
        out[pointer] = static_cast<std::uint8_t>(paragraphs >> 16);
        PatchLe16(out, pointer + 1, static_cast<std::uint16_t>(paragraphs & 0xFFFF));
        detail::Append(out, data[i]);
    }
    where.totalSize = out.size();
    return out;
}

// The default 4-channel cells are replaced, so the cell count agrees with `channels` as
// PackedCells demands.
S3mPattern EmptyS3mPattern(std::uint16_t channels) {
    S3mPattern pattern;
    pattern.channels = channels;
    pattern.cells.assign(std::size_t{kS3mRows} * channels, S3mCell{});
    return pattern;
}

// Splits a semitone counted from C-0 into octave and remainder: "B-7" is 95, octave 7 and semitone
// 11, hence 7Bh.
std::uint8_t S3mNote(std::string_view name) {
    if (name == "^^^") {
        return kS3mNoteCut;
    }
    constexpr int kTopOctave = 7;
    const std::optional<int> semitone = detail::NoteSemitone(name, kTopOctave);
    if (!semitone) {
        detail::NotANote(name);
    }
    return static_cast<std::uint8_t>((*semitone / 12) << 4 | (*semitone % 12));
}

} // namespace kovax::xmbuild
