/*
 * Turns a module description into the bytes of an IT file. BuildIt writes the header and the order
 * list, reserves a zeroed table of 32-bit offsets, then appends instruments, sample headers,
 * packed patterns and sample data, patching each offset as the place of its part becomes known.
 * Everything goes into one growing buffer, so the address of a part is the buffer's size just
 * before that part is appended. Pattern cells pass through PackedRows, PutCell and CellMask, which
 * share one ChannelMemory per channel. The remaining functions help callers fill in patterns
 * before the build.
 */
#include "xmbuild/it_builder.h"

#include "xmbuild/bytes_out.h"

#include <stdexcept>

namespace kovax::xmbuild {

namespace {

using detail::Bytes;
using detail::PatchLe32;
using detail::Put8;
using detail::PutLe16;
using detail::PutLe32;
using detail::PutText;

// The song header: sizes in bytes.
constexpr std::size_t kNameSize = 26;     // offset 4, a zero byte included
constexpr std::size_t kHeaderSize = 192;  // up to the order list
constexpr std::size_t kFileNameSize = 12; // instruments and samples
constexpr std::size_t kPartNameSize = 26; // instrument and sample names, a zero byte included
// Magic, name, row highlights; eight 16-bit counts and words; six bytes, the
// message's length and offset, reserved; channel pan and volume.
static_assert(kHeaderSize == 4 + kNameSize + 2 + 16 + 16 + 2 * kItChannelSlots);

// Instrument header: offsets from its start, sizes in bytes.
constexpr std::size_t kKeyboardOffset = 64;
constexpr std::size_t kEnvelopeSize = 82;    // flags, count, 4 node indexes, 25 nodes, reserved
constexpr std::size_t kInstrumentSize = 554; // 547 used, written as Impulse Tracker does
// The terms are 64 + 240 + 246 + 4 = 554; the last 4 bytes come from the closing resize in
// PutInstrument.
static_assert(kKeyboardOffset + 2 * kItKeys + 3 * kEnvelopeSize + 4 == kInstrumentSize);
static_assert(6 + 3 * kItEnvelopeNodes + 1 == kEnvelopeSize);

constexpr std::size_t kSampleHeaderSize = 80;
constexpr std::size_t kSamplePointerOffset = 72; // in the sample header
// Magic, file name, 4 bytes, name, 2 bytes, six 32-bit numbers; then the pointer
// and the 4 vibrato bytes.
static_assert(kSamplePointerOffset == 4 + kFileNameSize + 4 + kPartNameSize + 2 + 6 * 4);
static_assert(kSampleHeaderSize == kSamplePointerOffset + 4 + 4);

// Packed cells: a channel byte (channel + 1, bit 7 when a mask byte follows),
// then the mask's values.
constexpr std::uint8_t kEndOfRow = 0;
constexpr std::uint8_t kMaskFollows = 0x80;
constexpr std::uint8_t kNote = 0x01;
constexpr std::uint8_t kInstrument = 0x02;
constexpr std::uint8_t kVolume = 0x04;
constexpr std::uint8_t kCommand = 0x08;
// Each "last value" bit is its "stored" bit shifted left by 4. A part of a cell sets one bit of
// its pair or neither, never both.
constexpr std::uint8_t kLastNote = 0x10;
constexpr std::uint8_t kLastInstrument = 0x20;
constexpr std::uint8_t kLastVolume = 0x40;
constexpr std::uint8_t kLastCommand = 0x80;

// What a channel last stored, for the "last value" bits; reset for each pattern.
struct ChannelMemory {
    // Empty until the channel's first written cell in the pattern, so that cell is bound to carry
    // its mask byte.
    std::optional<std::uint8_t> mask; // the mask byte last written
    std::optional<std::uint8_t> note; // the values last stored
    std::optional<std::uint8_t> instrument;
    std::optional<std::uint8_t> volume;
    // Kept as a pair because one mask bit covers both: the same command with another info must be
    // stored again.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> command; // command and info
};

// A nonzero info without a command does not count as content, and PutCell would not store it
// either.
bool IsEmpty(const ItCell& cell) {
    return !cell.note && cell.instrument == 0 && !cell.volume && cell.command == 0;
}

// The mask of `cell`, and whether each value is stored. With `memory`, a value
// equal to the one last stored takes its "last value" bit and is not stored.
std::uint8_t CellMask(const ItCell& cell, ChannelMemory* memory) {
    std::uint8_t mask = 0;
    const auto part = [&](bool present, bool repeated, std::uint8_t stored, std::uint8_t last) {
        if (present) {
            mask |= repeated ? last : stored;
        }
    };
    // Without memory each present value is stored. The && tests below also keep a null pointer
    // from being dereferenced.
    const bool compact = memory != nullptr;
    // An empty remembered value never equals a present one, so the first note of a channel is
    // stored in full.
    part(cell.note.has_value(), compact && memory->note == cell.note, kNote, kLastNote);
    part(cell.instrument != 0, compact && memory->instrument == cell.instrument, kInstrument,
         kLastInstrument);
    part(cell.volume.has_value(), compact && memory->volume == cell.volume, kVolume, kLastVolume);
    part(cell.command != 0, compact && memory->command == std::pair{cell.command, cell.info},
         kCommand, kLastCommand);
    return mask;
}

// Take note 60 with instrument 1, three times running on channel 0 in compact packing. The first
// cell writes 81 03 3C 01 (hex): channel byte, mask, note, instrument. The second finds both
// values remembered, so its mask becomes 30 and it writes 81 30. The third has the same mask as
// the second and writes only 01.
void PutCell(Bytes& out, const ItCell& cell, std::size_t channel, ChannelMemory& memory,
             ItPacking packing) {
    const bool compact = packing == ItPacking::Compact;
    const std::uint8_t mask = CellMask(cell, compact ? &memory : nullptr);
    const auto channelByte = static_cast<std::uint8_t>(channel + 1);
    // With bit 7 clear in the channel byte, the reader reuses the channel's previous mask, so this
    // is right only when the two masks are equal.
    if (compact && memory.mask == mask) {
        Put8(out, channelByte);
    } else {
        Put8(out, channelByte | kMaskFollows);
        Put8(out, mask);
        memory.mask = mask;
    }
    // Values follow in the fixed order note, instrument, volume, command, since the mask tells
    // only which are there. The "last value" bits store nothing and leave the memory as it is,
    // because the remembered value already matches.
    if (mask & kNote) {
        Put8(out, *cell.note);
        memory.note = cell.note;
    }
    if (mask & kInstrument) {
        Put8(out, cell.instrument);
        memory.instrument = cell.instrument;
    }
    if (mask & kVolume) {
        Put8(out, *cell.volume);
        memory.volume = cell.volume;
    }
    if (mask & kCommand) {
        Put8(out, cell.command);
        Put8(out, cell.info);
        memory.command = std::pair{cell.command, cell.info};
    }
}

// Returns the rows without the 8-byte pattern header, which BuildIt adds once it knows the packed
// size. `index` serves only the error text.
Bytes PackedRows(const ItPattern& pattern, std::size_t index) {
    // Widened first, since the product of two 16-bit counts can exceed the range of int.
    const std::size_t wanted = std::size_t{pattern.rows} * pattern.channels;
    // The limit of 64 keeps channel + 1 clear of bit 7, which is the mask flag in the channel
    // byte.
    if (pattern.channels < 1 || pattern.channels > kItChannelSlots ||
        pattern.cells.size() != wanted) {
        throw std::invalid_argument(
            "pattern " + std::to_string(index) + " holds " + std::to_string(pattern.cells.size()) +
            " cells; " + std::to_string(pattern.rows) + " rows of " +
            std::to_string(pattern.channels) + " channels (1..64) need " + std::to_string(wanted));
    }
    // Fresh for each pattern, so that no pattern depends on which one was played or unpacked
    // before it.
    std::vector<ChannelMemory> memory(pattern.channels);
    Bytes packed;
    for (std::size_t row = 0; row < pattern.rows; ++row) {
        for (std::size_t channel = 0; channel < pattern.channels; ++channel) {
            const ItCell& cell = pattern.cells[row * pattern.channels + channel];
            // Skipped cells need no filler because each written cell names its own channel.
            if (!IsEmpty(cell)) {
                PutCell(packed, cell, channel, memory[channel], pattern.packing);
            }
        }
        // Written for empty rows too, so 64 empty rows pack to 64 bytes. It cannot be mistaken for
        // a cell, as channel bytes start at 1.
        Put8(packed, kEndOfRow);
    }
    return packed;
}

// Always adds 82 bytes, whatever the number of nodes, so the parts after it keep their fixed
// offsets.
void PutEnvelope(Bytes& out, const ItEnvelope& envelope) {
    if (envelope.nodes.size() > kItEnvelopeNodes) {
        throw std::invalid_argument("an envelope holds at most 25 nodes");
    }
    Put8(out, envelope.flags);
    // The override changes only the stated count; the nodes written below still follow the vector.
    Put8(out, envelope.nodeCountField.value_or(static_cast<std::uint8_t>(envelope.nodes.size())));
    Put8(out, envelope.loopBegin);
    Put8(out, envelope.loopEnd);
    Put8(out, envelope.sustainBegin);
    Put8(out, envelope.sustainEnd);
    for (const ItEnvelopeNode& node : envelope.nodes) {
        // The signed value as its two's-complement byte.
        Put8(out, static_cast<std::uint8_t>(node.value));
        PutLe16(out, node.tick);
    }
    // Fills the unused nodes, 3 bytes each, and the reserved byte. With 2 nodes that is 3 * 23 + 1
    // = 70 zeros after 6 + 6 bytes. The size check above keeps the subtraction from wrapping.
    out.resize(out.size() + 3 * (kItEnvelopeNodes - envelope.nodes.size()) + 1, 0);
}

void PutInstrument(Bytes& out, const ItInstrument& instrument) {
    // The buffer already holds earlier parts, so the final size must be measured from here.
    const std::size_t start = out.size();
    out.insert(out.end(), {'I', 'M', 'P', 'I'});
    PutText(out, instrument.fileName, kFileNameSize, "DOS file name");
    Put8(out, 0);
    Put8(out, instrument.newNoteAction);
    Put8(out, instrument.duplicateCheckType);
    Put8(out, instrument.duplicateCheckAction);
    PutLe16(out, instrument.fadeout);
    Put8(out, 0);  // pitch-pan separation
    Put8(out, 60); // pitch-pan centre: C-5
    Put8(out, instrument.globalVolume);
    Put8(out, instrument.defaultPan);
    Put8(out, 0);    // random volume variation
    Put8(out, 0);    // random panning variation
    PutLe16(out, 0); // tracker version (instrument files only)
    Put8(out, 0);    // number of samples (instrument files only)
    Put8(out, 0);
    PutText(out, instrument.name, kPartNameSize, "instrument name", kPartNameSize - 1);
    Put8(out, 0);    // initial filter cutoff (bit 7 clear: not used)
    Put8(out, 0);    // initial filter resonance (not used)
    Put8(out, 0);    // MIDI channel: none
    Put8(out, 0);    // MIDI program
    PutLe16(out, 0); // MIDI bank
    // The fields above add up to 64 bytes, which puts this table at kKeyboardOffset. Without a
    // custom keyboard, key 60 of an instrument with sample 3 becomes the pair 60, 3.
    for (std::size_t key = 0; key < kItKeys; ++key) {
        const ItKey entry = instrument.keyboard
                                ? (*instrument.keyboard)[key]
                                : ItKey{static_cast<std::uint8_t>(key), instrument.sample};
        Put8(out, entry.note);
        Put8(out, entry.sample);
    }
    PutEnvelope(out, instrument.volumeEnvelope);
    PutEnvelope(out, instrument.panningEnvelope);
    PutEnvelope(out, instrument.pitchEnvelope);
    // At this point 64 + 240 + 246 = 550 bytes are written; the resize adds the last 4 as zeros.
    out.resize(start + kInstrumentSize, 0);
}

// The stored sample bytes: signed values, 16-bit ones little-endian.
Bytes SampleBytes(const ItSample& sample) {
    const bool is16Bit = (sample.flags & kItSample16Bit) != 0;
    // The flag decides which vector may hold values. Both may be empty, which gives a sample
    // without data.
    if (is16Bit ? !sample.pcm8.empty() : !sample.pcm16.empty()) {
        throw std::invalid_argument(is16Bit ? "8-bit values in a 16-bit sample"
                                            : "16-bit values in an 8-bit sample");
    }
    Bytes data;
    // At most one of the two loops has anything to do after the check above.
    for (std::int8_t value : sample.pcm8) {
        Put8(data, static_cast<std::uint8_t>(value));
    }
    for (std::int16_t value : sample.pcm16) {
        PutLe16(data, static_cast<std::uint16_t>(value));
    }
    return data;
}

// `sampleCount` is in values, not bytes: 100 values of 16 bits count as 100 although they take 200
// bytes.
void PutSampleHeader(Bytes& out, const ItSample& sample, std::size_t sampleCount) {
    out.insert(out.end(), {'I', 'M', 'P', 'S'});
    PutText(out, sample.fileName, kFileNameSize, "DOS file name");
    Put8(out, 0);
    Put8(out, sample.globalVolume);
    // The data flag is added only when there are values; a flag already set in the description
    // stays set.
    Put8(out, static_cast<std::uint8_t>(sample.flags | (sampleCount > 0 ? kItSampleData : 0)));
    Put8(out, sample.volume);
    PutText(out, sample.name, kPartNameSize, "sample name", kPartNameSize - 1);
    Put8(out, sample.convert);
    Put8(out, sample.defaultPan);
    // A stated length replaces only this field, not the amount of data BuildIt appends.
    PutLe32(out, sample.lengthField.value_or(static_cast<std::uint32_t>(sampleCount)));
    PutLe32(out, sample.loopBegin);
    PutLe32(out, sample.loopEnd);
    PutLe32(out, sample.c5Speed);
    PutLe32(out, sample.sustainBegin);
    PutLe32(out, sample.sustainEnd);
    // Lies at kSamplePointerOffset from the header's start; BuildIt relies on that when it patches
    // the field, so fields must not be added or moved before it.
    PutLe32(out, 0); // the data's offset, filled in when its place is known
    Put8(out, sample.vibratoSpeed);
    Put8(out, sample.vibratoDepth);
    Put8(out, sample.vibratoRate);
    Put8(out, sample.vibratoType);
}

// Narrows a buffer position to the 32 bits an offset field has, and throws rather than let it
// wrap.
std::uint32_t Offset(std::size_t offset) {
    if (offset > 0xFFFFFFFF) {
        throw std::invalid_argument("a part beyond 4 GiB cannot be pointed at");
    }
    return static_cast<std::uint32_t>(offset);
}

// Row-major index: row 2, channel 1 of a 4-channel pattern is cell 9.
std::size_t CellIndex(const ItPattern& pattern, std::size_t row, std::size_t channel) {
    return detail::CellIndex(pattern.rows, pattern.channels, pattern.cells.size(), row, channel);
}

} // namespace

ItCell& ItPattern::At(std::size_t row, std::size_t channel) {
    return cells[CellIndex(*this, row, channel)];
}

const ItCell& ItPattern::At(std::size_t row, std::size_t channel) const {
    return cells[CellIndex(*this, row, channel)];
}

// The caller's layout is reset and then filled as parts are placed, so after an exception it holds
// only the parts reached so far.
std::vector<std::uint8_t> BuildIt(const ItModule& module, ItLayout* layout) {
    ItLayout local;
    ItLayout& where = layout != nullptr ? *layout : local;
    where = ItLayout{};
    const std::uint16_t flags =
        module.flags | (module.instruments.empty() ? std::uint16_t{0} : kItUseInstruments);

    Bytes out;
    out.insert(out.end(), {'I', 'M', 'P', 'M'});
    PutText(out, module.name, kNameSize, "module name", kNameSize - 1);
    Put8(out, module.highlightMinor);
    Put8(out, module.highlightMajor);
    PutLe16(out, static_cast<std::uint16_t>(module.orders.size()));
    PutLe16(out, static_cast<std::uint16_t>(module.instruments.size()));
    PutLe16(out, static_cast<std::uint16_t>(module.samples.size()));
    PutLe16(out, static_cast<std::uint16_t>(module.patterns.size()));
    PutLe16(out, module.createdWith);
    PutLe16(out, module.compatibleWith);
    PutLe16(out, flags);
    PutLe16(out, 0); // special: no message
    Put8(out, module.globalVolume);
    Put8(out, module.mixVolume);
    Put8(out, module.initialSpeed);
    Put8(out, module.initialTempo);
    Put8(out, module.separation);
    Put8(out, 0);    // pitch wheel depth
    PutLe16(out, 0); // message length
    PutLe32(out, 0); // message offset
    PutLe32(out, 0); // reserved
    out.insert(out.end(), module.channelPan.begin(), module.channelPan.end());
    out.insert(out.end(), module.channelVolume.begin(), module.channelVolume.end());

    where.orders = out.size();
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    where.offsets = out.size();
    // The three offset tables lie back to back, 4 bytes an entry. With 2 orders and one each of
    // instrument, sample and pattern they begin at 194, 198 and 202, and the first instrument at
    // 206.
    const std::size_t instrumentOffsets = out.size();
    const std::size_t sampleOffsets = instrumentOffsets + 4 * module.instruments.size();
    const std::size_t patternOffsets = sampleOffsets + 4 * module.samples.size();
    // The room must be reserved before any part is appended, or the parts would land where the
    // offsets belong.
    out.resize(patternOffsets + 4 * module.patterns.size(), 0);

    for (std::size_t i = 0; i < module.instruments.size(); ++i) {
        where.instrument.push_back(out.size());
        // Patched before the instrument is appended, while out.size() is still its start.
        PatchLe32(out, instrumentOffsets + 4 * i, Offset(out.size()));
        PutInstrument(out, module.instruments[i]);
    }
    // Converted here but held back, because the sample data go after the patterns.
    std::vector<Bytes> data;
    for (std::size_t i = 0; i < module.samples.size(); ++i) {
        const ItSample& sample = module.samples[i];
        data.push_back(SampleBytes(sample));
        where.sample.push_back(out.size());
        PatchLe32(out, sampleOffsets + 4 * i, Offset(out.size()));
        // SampleBytes has refused mixed input, so one of the sizes is 0 and the sum is the number
        // of samples.
        const std::size_t count = sample.pcm8.size() + sample.pcm16.size();
        PutSampleHeader(out, sample, count);
    }
    for (std::size_t i = 0; i < module.patterns.size(); ++i) {
        const ItPattern& pattern = module.patterns[i];
        const Bytes packed = PackedRows(pattern, i);
        // The packed size is stored in 16 bits, without the 8 header bytes.
        if (packed.size() > 0xFFFF) {
            throw std::invalid_argument("pattern " + std::to_string(i) +
                                        " packs to more than 65535 bytes");
        }
        where.pattern.push_back(out.size());
        PatchLe32(out, patternOffsets + 4 * i, Offset(out.size()));
        PutLe16(out, static_cast<std::uint16_t>(packed.size()));
        PutLe16(out, pattern.rows);
        PutLe32(out, 0); // reserved
        detail::Append(out, packed);
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        where.sampleData.push_back(out.size());
        // The header's place was recorded in the layout above. An empty sample also gets an
        // offset, equal to where the next data begin.
        PatchLe32(out, where.sample[i] + kSamplePointerOffset, Offset(out.size()));
        detail::Append(out, data[i]);
    }
    where.totalSize = out.size();
    return out;
}

// Sizes the cells to rows x channels, as PackedRows requires; the packing stays at its default.
ItPattern EmptyItPattern(std::uint16_t rows, std::uint16_t channels) {
    ItPattern pattern;
    pattern.rows = rows;
    pattern.channels = channels;
    pattern.cells.assign(std::size_t{rows} * channels, ItCell{});
    return pattern;
}

std::uint8_t ItNote(std::string_view name) {
    if (name == "===") {
        return kItNoteOff;
    }
    if (name == "^^^") {
        return kItNoteCut;
    }
    constexpr int kTopOctave = 9;
    // For example "F#5" gives 5 * 12 + 5 + 1 = 66. The top octave limits names to B-9, which is
    // 119, so no name runs into the note-off or note-cut values.
    const std::optional<int> semitone = detail::NoteSemitone(name, kTopOctave);
    if (!semitone) {
        detail::NotANote(name);
    }
    return static_cast<std::uint8_t>(*semitone);
}

} // namespace kovax::xmbuild
