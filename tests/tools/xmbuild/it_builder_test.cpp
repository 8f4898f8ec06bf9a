/*
 * Builds small IT modules in memory with BuildIt and compares the resulting bytes with values
 * worked out by hand. The layout tests fill an ItModule, pass an ItLayout to receive file
 * positions, and read the fields back with the helpers from file_bytes.h. The packing tests go
 * through PackedRows, which cuts the row stream out of the first pattern. The last two tests cover
 * note names and the descriptions that must be refused with std::invalid_argument.
 */
#include "tools/xmbuild/file_bytes.h"
#include "xmbuild/it_builder.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmbuild {
namespace {

using test::Bytes;
using test::Le16;
using test::Le32;
using test::Padded;
using test::Slice;
using test::Text;

// The header ends with 64 channel pans from 64 and 64 channel volumes from 128, so the orders
// start at 128 + 64 = 192.
constexpr std::size_t kOrders = 192; // the order list follows the header
// 304 bytes before the envelopes, three envelopes of 82 bytes and 4 closing bytes: 304 + 246 + 4 =
// 554.
constexpr std::size_t kInstrumentSize = 554;
constexpr std::size_t kSampleHeaderSize = 80;
// 6 bytes of flags, count and loop points, 25 nodes of 3 bytes and one closing byte: 6 + 75 + 1 =
// 82.
constexpr std::size_t kEnvelopeSize = 82;

ItSample Sample8(std::vector<std::int8_t> pcm) {
    ItSample sample;
    sample.pcm8 = std::move(pcm);
    return sample;
}

// A module of one 1-channel pattern holding `cells` in rows 0, 1, ... packed as `packing`.
ItModule OneChannelModule(const std::vector<ItCell>& cells, ItPacking packing) {
    ItModule module;
    module.orders = {0, kItOrderEnd};
    // The pattern gets exactly one row per cell, so the packed stream has no trailing empty rows
    // for the expected bytes to allow for.
    ItPattern pattern = EmptyItPattern(static_cast<std::uint16_t>(cells.size()), 1);
    for (std::size_t row = 0; row < cells.size(); ++row) {
        pattern.Set(row, 0, cells[row]);
    }
    pattern.packing = packing;
    module.patterns = {pattern};
    return module;
}

// The packed rows of the module's first pattern.
Bytes PackedRows(const ItModule& module) {
    ItLayout layout;
    const Bytes b = BuildIt(module, &layout);
    const std::size_t at = layout.pattern[0];
    // A pattern starts with an 8-byte header whose first two bytes hold the length of the packed
    // rows. Slicing by that stored length means a wrong length also fails the comparison.
    return Slice(b, at + 8, Le16(b, at));
}

TEST(ItBuilder, WritesTheSongHeaderOrdersAndOffsets) {
    ItModule module;
    module.name = "IT song";
    module.orders = {0, 1, kItOrderSkip, 0, kItOrderEnd};
    module.globalVolume = 100;
    module.mixVolume = 64;
    module.initialSpeed = 4;
    module.initialTempo = 100;
    module.channelPan[1] = 0;
    // The 128 bit shares the byte with the pan and must come through unmasked: 64 | 128 = 192.
    module.channelPan[63] = 64 | 128;
    module.channelVolume[2] = 32;
    module.samples = {Sample8({1, 2}), Sample8({3})};
    module.patterns = {EmptyItPattern(32), EmptyItPattern(64, 2)};
    ItLayout layout;
    const Bytes b = BuildIt(module, &layout);

    EXPECT_EQ(Text(b, 0, 4), "IMPM");
    EXPECT_EQ(Text(b, 4, 26), Padded("IT song", 26));
    EXPECT_EQ(Slice(b, 30, 2), (Bytes{4, 16})); // row highlights
    EXPECT_EQ(Le16(b, 32), 5);                  // orders
    EXPECT_EQ(Le16(b, 34), 0);                  // instruments
    EXPECT_EQ(Le16(b, 36), 2);                  // samples
    EXPECT_EQ(Le16(b, 38), 2);                  // patterns
    EXPECT_EQ(Le16(b, 40), 0x0214);             // created with
    EXPECT_EQ(Le16(b, 42), 0x0214);             // compatible with
    EXPECT_EQ(Le16(b, 44), 0x0009);             // stereo, linear slides; sample mode
    EXPECT_EQ(Le16(b, 46), 0);                  // no message
    // Global volume, mix volume, speed and tempo as set above, then two bytes this test leaves
    // unset.
    EXPECT_EQ(Slice(b, 48, 6), (Bytes{100, 64, 4, 100, 128, 0}));
    EXPECT_EQ(Slice(b, 54, 10), Bytes(10, 0)); // message length and offset, reserved
    Bytes pan(64, 32);
    pan[1] = 0;
    pan[63] = 64 | 128;
    EXPECT_EQ(Slice(b, 64, 64), pan);
    Bytes volume(64, 64);
    volume[2] = 32;
    EXPECT_EQ(Slice(b, 128, 64), volume);
    EXPECT_EQ(Slice(b, kOrders, 5), (Bytes{0, 1, 254, 0, 255}));

    // The sample headers' and the patterns' offsets follow the orders.
    const std::size_t offsets = kOrders + 5;
    EXPECT_EQ(layout.offsets, offsets);
    // The table has one 4-byte offset for each of two samples and two patterns, 16 bytes in all,
    // and the first sample header follows it directly.
    EXPECT_EQ(Le32(b, offsets), offsets + 16);
    EXPECT_EQ(Le32(b, offsets + 4), offsets + 16 + kSampleHeaderSize);
    EXPECT_EQ(Le32(b, offsets + 8), offsets + 16 + 2 * kSampleHeaderSize);
    // The position comes from the file's own table rather than from `layout`, so the checks below
    // also prove that the stored offset leads to the pattern.
    const std::size_t pattern0 = Le32(b, offsets + 8);
    EXPECT_EQ(Le16(b, pattern0), 32); // 32 empty rows, one byte each
    EXPECT_EQ(Le16(b, pattern0 + 2), 32);
    EXPECT_EQ(Le32(b, pattern0 + 4), 0u);
    EXPECT_EQ(Slice(b, pattern0 + 8, 32), Bytes(32, 0));
    EXPECT_EQ(Le32(b, offsets + 12), pattern0 + 8 + 32);
    EXPECT_EQ(Le16(b, pattern0 + 8 + 32 + 2), 64);
    // The second pattern starts 40 bytes after the first (8 of header, 32 of rows) and takes 8 +
    // 64 bytes itself. Sample data come after the last pattern.
    EXPECT_EQ(layout.sampleData[0], pattern0 + 40 + 8 + 64);
    // The two samples lie back to back without padding, so one slice covers both: two values of
    // the first, one of the second.
    EXPECT_EQ(Slice(b, layout.sampleData[0], 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(b.size(), layout.sampleData[1] + 1);
}

TEST(ItBuilder, WritesTheSampleHeader) {
    ItModule module;
    ItSample sample = Sample8({0, 127, -128, -1});
    sample.fileName = "SQUARE.SMP";
    sample.name = "square";
    sample.globalVolume = 50;
    sample.flags = kItSampleLoop | kItSamplePingPong;
    sample.volume = 40;
    sample.defaultPan = 0x80 | 10;
    sample.loopBegin = 1;
    sample.loopEnd = 3;
    sample.c5Speed = 22050;
    sample.sustainBegin = 2;
    sample.sustainEnd = 4;
    sample.vibratoSpeed = 5;
    sample.vibratoDepth = 6;
    sample.vibratoRate = 7;
    sample.vibratoType = 2;
    ItSample wide;
    wide.flags = kItSample16Bit;
    wide.pcm16 = {0x1234, -32768, -1};
    ItSample empty;
    // With no values to count, the header takes its length from this field. The test uses it to
    // state a length that no data back up.
    empty.lengthField = 99;
    module.samples = {sample, wide, empty};
    ItLayout layout;
    const Bytes b = BuildIt(module, &layout);

    const std::size_t at = layout.sample[0];
    EXPECT_EQ(Text(b, at, 4), "IMPS");
    EXPECT_EQ(Text(b, at + 4, 12), Padded("SQUARE.SMP", 12));
    // Zero byte, global volume, flags (with bit 0: data stored), volume.
    EXPECT_EQ(Slice(b, at + 16, 4), (Bytes{0, 50, 0x51, 40}));
    EXPECT_EQ(Text(b, at + 20, 26), Padded("square", 26));
    EXPECT_EQ(Slice(b, at + 46, 2), (Bytes{0x01, 0x8A})); // signed data; pan 10, used
    EXPECT_EQ(Le32(b, at + 48), 4u);                      // length, samples
    EXPECT_EQ(Le32(b, at + 52), 1u);
    EXPECT_EQ(Le32(b, at + 56), 3u);
    EXPECT_EQ(Le32(b, at + 60), 22050u);
    EXPECT_EQ(Le32(b, at + 64), 2u);
    EXPECT_EQ(Le32(b, at + 68), 4u);
    EXPECT_EQ(Le32(b, at + 72), layout.sampleData[0]);
    EXPECT_EQ(Slice(b, at + 76, 4), (Bytes{5, 6, 7, 2}));
    EXPECT_EQ(Slice(b, layout.sampleData[0], 4), (Bytes{0x00, 0x7F, 0x80, 0xFF}));

    // 16-bit data: the length counts samples, the data are little-endian.
    const std::size_t w = layout.sample[1];
    EXPECT_EQ(w, at + kSampleHeaderSize);
    EXPECT_EQ(b[w + 18], kItSample16Bit | kItSampleData);
    EXPECT_EQ(Le32(b, w + 48), 3u);
    EXPECT_EQ(Le32(b, w + 72), layout.sampleData[1]);
    EXPECT_EQ(layout.sampleData[1], layout.sampleData[0] + 4);
    // Low byte first: 0x1234 becomes 34 12, -32768 (0x8000) becomes 00 80, and -1 becomes FF FF.
    EXPECT_EQ(Slice(b, layout.sampleData[1], 6), (Bytes{0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF}));

    // No data: flag bit 0 clear, the stated length as given.
    const std::size_t e = layout.sample[2];
    EXPECT_EQ(b[e + 18], 0);
    EXPECT_EQ(Le32(b, e + 48), 99u);
    // A sample without data still gets a position, the one where its data would start: past the 3
    // x 2 bytes of the sample before, which here is the end of the file.
    EXPECT_EQ(layout.sampleData[2], layout.sampleData[1] + 6);
    EXPECT_EQ(b.size(), layout.sampleData[2]);
}

TEST(ItBuilder, WritesInstrumentsWithKeyboardAndEnvelopes) {
    ItModule module;
    ItInstrument instrument;
    instrument.fileName = "LEAD.ITI";
    instrument.name = "lead";
    instrument.newNoteAction = 2;
    instrument.fadeout = 0x0102;
    instrument.globalVolume = 96;
    instrument.sample = 1;
    instrument.volumeEnvelope.flags = kItEnvelopeOn | kItEnvelopeSustainLoop;
    // Nodes are given as {value, tick}. The tick 0x0123 needs both bytes of its field, so a
    // swapped or truncated tick would show.
    instrument.volumeEnvelope.nodes = {{64, 0}, {32, 10}, {0, 0x0123}};
    instrument.volumeEnvelope.sustainBegin = 1;
    instrument.volumeEnvelope.sustainEnd = 1;
    instrument.volumeEnvelope.loopBegin = 0;
    instrument.volumeEnvelope.loopEnd = 2;
    instrument.panningEnvelope.flags = kItEnvelopeOn;
    instrument.panningEnvelope.nodes = {{-32, 0}, {32, 4}};
    ItInstrument mapped;
    // Value-initialised, so the keys not set below hold {0, 0}. Each entry is {note, sample}.
    std::array<ItKey, kItKeys> keys{};
    keys[0] = {12, 2};
    keys[119] = {119, 1};
    mapped.keyboard = keys;
    module.instruments = {instrument, mapped};
    module.samples = {Sample8({1}), Sample8({2})};
    ItLayout layout;
    const Bytes b = BuildIt(module, &layout);

    EXPECT_EQ(Le16(b, 34), 2);
    EXPECT_EQ(Le16(b, 44), 0x0009 | kItUseInstruments);
    const std::size_t offsets = kOrders; // no orders
    EXPECT_EQ(Le32(b, offsets), layout.instrument[0]);
    EXPECT_EQ(Le32(b, offsets + 4), layout.instrument[0] + kInstrumentSize);
    EXPECT_EQ(Le32(b, offsets + 8), layout.instrument[0] + 2 * kInstrumentSize);
    // Two instruments and two samples give four offsets of 4 bytes; there are no patterns.
    EXPECT_EQ(layout.instrument[0], offsets + 4 * 4);

    const std::size_t at = layout.instrument[0];
    EXPECT_EQ(Text(b, at, 4), "IMPI");
    EXPECT_EQ(Text(b, at + 4, 12), Padded("LEAD.ITI", 12));
    EXPECT_EQ(Slice(b, at + 16, 4), (Bytes{0, 2, 0, 0})); // zero, NNA, DCT, DCA
    EXPECT_EQ(Le16(b, at + 20), 0x0102);
    EXPECT_EQ(b[at + 24], 96);       // global volume
    // Bit 7 has the opposite sense to the sample header's pan byte: here it marks the pan as
    // unused, there 0x80 marks it as used.
    EXPECT_EQ(b[at + 25], 32 | 128); // default pan, not used
    EXPECT_EQ(Text(b, at + 32, 26), Padded("lead", 26));
    // Keyboard: each key plays its own note on sample 1.
    for (std::size_t key : {0u, 60u, 119u}) {
        SCOPED_TRACE(key);
        // The instrument sets no keyboard, so the builder fills it in from `sample`: two bytes per
        // key, the note and then the sample number.
        EXPECT_EQ(b[at + 64 + 2 * key], key);
        EXPECT_EQ(b[at + 64 + 2 * key + 1], 1);
    }
    // The keyboard takes 120 keys of 2 bytes from offset 64, so the volume envelope starts at 64 +
    // 240 = 304.
    const std::size_t volume = at + 304;
    // Flags, node count, loop begin and end, sustain begin and end. The loop pair comes before the
    // sustain pair, unlike the order of assignment above.
    EXPECT_EQ(Slice(b, volume, 6), (Bytes{kItEnvelopeOn | kItEnvelopeSustainLoop, 3, 0, 2, 1, 1}));
    EXPECT_EQ(Slice(b, volume + 6, 9), (Bytes{64, 0, 0, 32, 10, 0, 0, 0x23, 0x01}));
    EXPECT_EQ(Slice(b, volume + 15, kEnvelopeSize - 15), Bytes(kEnvelopeSize - 15, 0));
    const std::size_t panning = volume + kEnvelopeSize;
    // Panning values are signed, so -32 is stored in two's complement as 0xE0.
    EXPECT_EQ(Slice(b, panning, 12), (Bytes{kItEnvelopeOn, 2, 0, 0, 0, 0, 0xE0, 0, 0, 32, 4, 0}));
    const std::size_t pitch = panning + kEnvelopeSize;
    // The pitch envelope was left at its defaults and must be all zeros, as must the 4 bytes that
    // close the instrument.
    EXPECT_EQ(Slice(b, pitch, kEnvelopeSize + 4), Bytes(kEnvelopeSize + 4, 0));
    EXPECT_EQ(pitch + kEnvelopeSize + 4, at + kInstrumentSize);

    const std::size_t other = layout.instrument[1];
    EXPECT_EQ(Slice(b, other + 64, 2), (Bytes{12, 2}));
    // An explicit keyboard is written as it stands: key 1 stays {0, 0} and does not fall back to
    // playing its own note.
    EXPECT_EQ(Slice(b, other + 66, 2), (Bytes{0, 0}));
    EXPECT_EQ(Slice(b, other + 64 + 2 * 119, 2), (Bytes{119, 1}));
    EXPECT_EQ(layout.sample[0], other + kInstrumentSize);
}

TEST(ItBuilder, CompactPackingReusesMasksAndLastValues) {
    const std::vector<ItCell> cells = {
        ItCell{ItNote("C-5"), 1, 64, 0, 0},
        ItCell{ItNote("C-5"), 1, 64, 0, 0}, // all three as last stored
        ItCell{ItNote("D-5"), 1, 64, 0, 0}, // a new note
        ItCell{ItNote("E-5"), 1, 64, 0, 0}, // the same mask as the row before
        ItCell{.command = 1, .info = 3},    // A03
        ItCell{.command = 1, .info = 3},
        ItCell{.command = 1, .info = 4}, // the same command, another parameter
        ItCell{},
        ItCell{.note = kItNoteOff},
    };
    // Each cell opens with its channel number plus one; 0x80 added to it says that a mask byte
    // follows. Mask bits 1, 2, 4 and 8 announce a stored note, instrument, volume and command,
    // while 0x10 to 0x80 repeat the channel's last ones without storing them. In the third row
    // 0x61 = 0x01 + 0x20 + 0x40 stores only the note; the fourth row needs the same mask, so a
    // bare 0x01 is enough. A zero byte ends each row.
    const Bytes compact = {
        0x81, 0x07, 60,         1, 64, 0, // mask: note, instrument, volume
        0x81, 0x70, 0,                    // mask: the last three
        0x81, 0x61, 62,         0,        // mask: note, last instrument, last volume
        0x01, 64,   0,                    // the mask as before
        0x81, 0x08, 1,          3, 0,     // mask: command
        0x81, 0x80, 0,                    // mask: last command
        0x81, 0x08, 1,          4, 0,     //
        0,                                // an empty row
        0x81, 0x01, kItNoteOff, 0,
    };
    EXPECT_EQ(PackedRows(OneChannelModule(cells, ItPacking::Compact)), compact);
    // This packing repeats neither masks nor values: each cell that is not empty carries 0x81, its
    // mask and all its fields. The same nine rows take 44 bytes here and 34 when compact.
    const Bytes everyCell = {
        0x81, 0x07, 60, 1,    64,   0,    0x81, 0x07, 60, 1,    64,   0,    0x81,       0x07, 62,
        1,    64,   0,  0x81, 0x07, 64,   1,    64,   0,  0x81, 0x08, 1,    3,          0,    0x81,
        0x08, 1,    3,  0,    0x81, 0x08, 1,    4,    0,  0,    0x81, 0x01, kItNoteOff, 0,
    };
    EXPECT_EQ(PackedRows(OneChannelModule(cells, ItPacking::MaskEveryCell)), everyCell);
}

TEST(ItBuilder, ChannelsKeepTheirOwnMasks) {
    ItModule module;
    ItPattern pattern = EmptyItPattern(2, 64);
    // Volume 0 is a real value and differs from no volume, so it has to be stored.
    pattern.Set(0, 0, ItCell{.volume = 0});
    pattern.Set(0, 63, ItCell{.volume = 0});
    pattern.Set(1, 63, ItCell{.volume = 10});
    // Set after channel 63 on purpose of order: the packed row must still list channel 0 first.
    pattern.Set(1, 0, ItCell{.volume = 0});
    module.patterns = {pattern};
    // Channel 63 is written as 64 | 0x80 = 0xC0. In row 1 channel 0 switches to mask 0x40 (last
    // volume), while channel 63 still has its own mask 0x04, so its bare 0x40 is a channel byte
    // followed by the new volume 10. A mask shared by the channels would break this.
    EXPECT_EQ(PackedRows(module), (Bytes{0x81, 0x04, 0, 0xC0, 0x04, 0, 0, // row 0
                                         0x81, 0x40, 0x40, 10, 0}));      // row 1
}

TEST(ItBuilder, NoteValuesCountSemitonesFromCZero) {
    struct Case {
        const char* name;
        std::uint8_t value;
    };
    // The value is octave x 12 + semitone: A-5 is 5 x 12 + 9 = 69, and B-9, the highest here, is 9
    // x 12 + 11 = 119.
    const Case cases[] = {{"C-0", 0},  {"C#0", 1},   {"B-4", 59},         {"C-5", 60},
                          {"A-5", 69}, {"B-9", 119}, {"===", kItNoteOff}, {"^^^", kItNoteCut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItNote(c.name), c.value);
    }
    for (const char* name : {"C-A", "H-1", "E#5", "off", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ItNote(name), std::invalid_argument);
    }
}

TEST(ItBuilder, RefusesDescriptionsItCannotWrite) {
    // Each entry breaks one thing in a valid module. The 26-character names would fill their
    // 26-byte fields completely; 25 characters are accepted further down.
    const std::function<void(ItModule&)> faults[] = {
        [](ItModule& m) { m.name = std::string(26, 'x'); },
        [](ItModule& m) { m.samples[0].name = std::string(26, 'x'); },
        [](ItModule& m) { m.samples[0].fileName = std::string(13, 'x'); },
        [](ItModule& m) { m.samples[0].pcm16 = {1}; },
        [](ItModule& m) {
            m.samples[0].flags = kItSample16Bit; // with 8-bit values
        },
        [](ItModule& m) { m.instruments[0].name = std::string(26, 'x'); },
        [](ItModule& m) { m.instruments[0].volumeEnvelope.nodes.resize(26); },
        [](ItModule& m) { m.instruments[0].pitchEnvelope.nodes.resize(26); },
        [](ItModule& m) { m.patterns[0].rows = 65; },
        [](ItModule& m) { m.patterns[0] = EmptyItPattern(64, 65); },
    };
    ItModule valid;
    valid.orders = {0};
    valid.samples = {Sample8({1})};
    valid.instruments = {ItInstrument{}};
    valid.patterns = {EmptyItPattern(64)};
    // The base module has to build first; otherwise the throws below could come from something
    // other than the fault under test.
    ASSERT_NO_THROW(BuildIt(valid));
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy each time keeps one fault from hiding the next.
        ItModule module = valid;
        faults[i](module);
        EXPECT_THROW(BuildIt(module), std::invalid_argument);
    }
    // The largest values that still fit, each one below a refused value: 25 characters, 25 nodes
    // and 64 channels, here with a single row.
    ItModule edges = valid;
    edges.name = std::string(25, 'x');
    edges.instruments[0].volumeEnvelope.nodes.resize(25);
    edges.patterns[0] = EmptyItPattern(1, 64);
    EXPECT_NO_THROW(BuildIt(edges));
    EXPECT_THROW(valid.patterns[0].Set(64, 0, ItCell{}), std::out_of_range);
    // EmptyItPattern(64) was given no channel count and has four channels, so channel 4 is the
    // first one outside.
    EXPECT_THROW(valid.patterns[0].Set(0, 4, ItCell{}), std::out_of_range);
}

} // namespace
} // namespace kovax::xmbuild
