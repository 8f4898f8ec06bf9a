/*
 * Checks the XM files that BuildXm makes from an XmModule, down to single bytes and offsets. A
 * test describes a module, builds it, and reads the result back through the small helpers U16,
 * U32, Slice and Text. An XmLayout passed by address receives the offset of each pattern,
 * instrument, sample header and block of sample data, so tests can find parts whose place depends
 * on the sizes before them. Optional fields that override a stored count or size are tested for
 * what they change and for what they must leave alone. The note parser Note and the refusal of
 * impossible descriptions are covered at the end.
 */
#include "platform/endian.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmbuild {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian word at any offset, aligned or not. The fixed-size span checks nothing, so
// the caller must make sure that at + 2 does not pass the end.
std::uint16_t U16(const Bytes& b, std::size_t at) {
    return platform::Le16(std::span<const std::uint8_t, 2>(b.data() + at, 2));
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return platform::Le32(std::span<const std::uint8_t, 4>(b.data() + at, 4));
}

// Copies count bytes from at; both ends must lie within b. The casts are there because iterator
// arithmetic is signed.
Bytes Slice(const Bytes& b, std::size_t at, std::size_t count) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Keeps zero bytes, so the expected string must contain a field's padding too.
std::string Text(const Bytes& b, std::size_t at, std::size_t count) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// One channel, one row, one cell: the packed data are that cell's bytes alone.
XmModule OneCellModule(const XmCell& cell, XmCellForm form) {
    XmModule module;
    module.channels = 1;
    module.orders = {0};
    // Rows come first, then channels. The channel count must agree with module.channels, or
    // BuildXm throws.
    XmPattern pattern = EmptyPattern(1, 1);
    pattern.Set(0, 0, cell);
    pattern.form = form;
    module.patterns = {pattern};
    return module;
}

// Makes an 8-bit sample from plain values; the delta coding is left to BuildXm.
XmSample Sample8(std::vector<std::int8_t> values) {
    XmSample sample;
    sample.pcm8 = std::move(values);
    return sample;
}

TEST(XmBuilder, WritesTheSongHeaderAndOrderTable) {
    XmModule module;
    module.name = "Test";
    module.restart = 1;
    module.tempo = 3;
    module.bpm = 150;
    module.orders = {0, 1, 0};
    module.patterns = {EmptyPattern(64), EmptyPattern(32)};
    module.instruments = {XmInstrument{}};
    const Bytes b = BuildXm(module);

    EXPECT_EQ(Text(b, 0, 17), "Extended module: ");
    EXPECT_EQ(Text(b, 17, 20), std::string("Test") + std::string(16, '\0'));
    EXPECT_EQ(b[37], 0x1A);
    // The explicit length of 20 is needed: without it the string would end at the first zero byte
    // and lose the padding.
    EXPECT_EQ(Text(b, 38, 20), std::string("kovax xm builder\0\0\0\0", 20));
    EXPECT_EQ(U16(b, 58), 0x0104);
    // The header size counts from its own field at 60, so the header ends at 60 + 276 = 336, which
    // is also the end of the 256 orders that start at 80.
    EXPECT_EQ(U32(b, 60), 276u);
    EXPECT_EQ(U16(b, 64), 3);   // song length
    EXPECT_EQ(U16(b, 66), 1);   // restart position
    // Channels and flags are not set above, so these two lines check the defaults.
    EXPECT_EQ(U16(b, 68), 4);   // channels
    EXPECT_EQ(U16(b, 70), 2);   // patterns
    EXPECT_EQ(U16(b, 72), 1);   // instruments
    EXPECT_EQ(U16(b, 74), 1);   // flags
    EXPECT_EQ(U16(b, 76), 3);   // tempo
    EXPECT_EQ(U16(b, 78), 150); // BPM
    // The table takes 256 bytes however short the song is. Of the orders 0, 1, 0 only the middle
    // one differs from the zero padding.
    Bytes orders(256, 0);
    orders[1] = 1;
    EXPECT_EQ(Slice(b, 80, 256), orders);

    // The first pattern header follows the order table.
    EXPECT_EQ(U32(b, 336), 9u);
    EXPECT_EQ(b[340], 0); // packing type
    EXPECT_EQ(U16(b, 341), 64);
    EXPECT_EQ(U16(b, 343), 256); // 64 rows of four empty cells, one byte 80h each
    EXPECT_EQ(Slice(b, 345, 256), Bytes(256, 0x80));
    // The second header starts right after the first pattern's data, at 345 + 256 = 601, and its
    // row count lies 5 bytes in.
    EXPECT_EQ(U16(b, 345 + 256 + 5), 32); // the second pattern's row count
}

// A packed cell starts with a mask byte: 0x80 plus 1 for the note, 2 for the instrument, 4 for the
// volume, 8 for the effect and 16 for its parameter. Note and instrument give 0x83. Auto drops the
// mask when all five values are present, saving a byte; a reader can tell the forms apart because
// notes go no higher than 97 and so leave the top bit clear.
TEST(XmBuilder, StoresEachCellInTheChosenForm) {
    // 0x31 is 49, the value Note gives for C-4.
    const XmCell noteAndInstrument{0x31, 2, 0, 0, 0};
    const XmCell allFive{0x31, 1, 0x40, 0x0F, 0x06};
    const XmCell effectOnly{0, 0, 0, 0x0F, 0x06};
    const XmCell paramOnly{0, 0, 0, 0, 0x05};
    const XmCell keyOffAndVolume{kXmKeyOff, 0, 0x50, 0, 0};
    struct Case {
        XmCell cell;
        XmCellForm form;
        Bytes stored;
    };
    const Case cases[] = {
        {noteAndInstrument, XmCellForm::Auto, {0x83, 0x31, 0x02}},
        {XmCell{}, XmCellForm::Auto, {0x80}},
        {allFive, XmCellForm::Auto, {0x31, 0x01, 0x40, 0x0F, 0x06}},
        {allFive, XmCellForm::AllPacked, {0x9F, 0x31, 0x01, 0x40, 0x0F, 0x06}},
        {noteAndInstrument, XmCellForm::AllFull, {0x31, 0x02, 0x00, 0x00, 0x00}},
        {XmCell{}, XmCellForm::AllFull, {0, 0, 0, 0, 0}},
        {effectOnly, XmCellForm::Auto, {0x98, 0x0F, 0x06}},
        {paramOnly, XmCellForm::Auto, {0x90, 0x05}},
        {keyOffAndVolume, XmCellForm::Auto, {0x85, 0x61, 0x50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        XmLayout layout;
        const Bytes b = BuildXm(OneCellModule(c.cell, c.form), &layout);
        EXPECT_EQ(U16(b, layout.patternHeader[0] + 7), c.stored.size());
        // The slice runs to the end of the file, so it also shows that nothing follows the cell.
        EXPECT_EQ(Slice(b, layout.patternData[0], b.size() - layout.patternData[0]), c.stored);
    }
}

TEST(XmBuilder, WritesCellsRowByRowChannelZeroFirst) {
    XmModule module;
    module.orders = {0};
    XmPattern pattern = EmptyPattern(2, 4);
    pattern.Set(0, 1, XmCell{.note = 0x11});
    pattern.Set(1, 2, XmCell{.note = 0x22});
    // At gives access to the stored cell, so one field can be changed without replacing the rest.
    pattern.At(1, 3).instrument = 3;
    module.patterns = {pattern};
    const Bytes b = BuildXm(module);
    // Eight cells make eight mask bytes, and the three values set above bring the total to 11. Row
    // 1 begins at the sixth byte.
    EXPECT_EQ(Slice(b, 345, b.size() - 345),
              (Bytes{0x80, 0x81, 0x11, 0x80, 0x80, 0x80, 0x80, 0x81, 0x22, 0x82, 0x03}));
    // Rows 0 to 1 and channels 0 to 3 exist, so these are the first positions past each end.
    EXPECT_THROW(pattern.Set(2, 0, XmCell{}), std::out_of_range);
    EXPECT_THROW(pattern.Set(0, 4, XmCell{}), std::out_of_range);
}

TEST(XmBuilder, PatternFieldOverridesLeaveTheDataInPlace) {
    XmModule module;
    module.channels = 1;
    XmPattern pattern = EmptyPattern(2, 1);
    pattern.headerLengthField = 7; // shorter than the header: only the field changes
    pattern.packingType = 1;
    // More rows than the cells provide; as an override it is written without a check, unlike a
    // wrong value in rows itself.
    pattern.rowsField = 300;
    pattern.packedSizeField = 0xFFFF;
    XmPattern raw = EmptyPattern(64, 1);
    // Raw data take the place of the packed cells. No size is stated here, so the packed size
    // field follows them and becomes 3.
    raw.rawData = Bytes{0x01, 0x02, 0x03};
    raw.headerLengthField = 12; // longer: the header is padded to 12 bytes
    module.patterns = {pattern, raw};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);

    // All nine header bytes are there in spite of the stated 7, followed by two empty cells. 300
    // is 0x012C, low byte first.
    EXPECT_EQ(Slice(b, 336, 11), (Bytes{7, 0, 0, 0, 1, 0x2C, 0x01, 0xFF, 0xFF, 0x80, 0x80}));
    EXPECT_EQ(layout.patternData[0], 345u);
    EXPECT_EQ(layout.patternHeader[1], 347u);
    EXPECT_EQ(U32(b, 347), 12u);
    EXPECT_EQ(U16(b, 347 + 5), 64);
    EXPECT_EQ(U16(b, 347 + 7), 3);
    EXPECT_EQ(Slice(b, 347 + 9, 3), Bytes(3, 0));
    // Here the stated length does move the data: 347 + 12 = 359, and three raw bytes later the
    // file ends at 362.
    EXPECT_EQ(layout.patternData[1], 347u + 12);
    EXPECT_EQ(Slice(b, 359, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(b.size(), 362u);
}

TEST(XmBuilder, WritesInstrumentAndSampleHeaders) {
    XmSample sample = Sample8({0x10, 0x15, 0x10, -128, 127});
    sample.loopStart = 1;
    sample.loopLength = 2;
    sample.volume = 48;
    sample.finetune = -16;
    sample.type = kXmForwardLoop;
    sample.panning = 0x40;
    sample.relativeNote = -12;
    sample.name = "kick sample";
    XmInstrument instrument;
    instrument.name = "Kick";
    instrument.samples = {sample};
    // The map has one entry for each of the 96 notes, so index 95 is B-7. It starts at 33 and ends
    // just before the envelopes at 129.
    instrument.noteSamples[95] = 1;
    XmModule module;
    module.instruments = {instrument};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);

    const std::size_t ins = layout.instrumentHeader[0];
    EXPECT_EQ(ins, 336u); // no patterns
    EXPECT_EQ(U32(b, ins), 263u);
    EXPECT_EQ(Text(b, ins + 4, 22), std::string("Kick") + std::string(18, '\0'));
    EXPECT_EQ(b[ins + 26], 0); // type
    EXPECT_EQ(U16(b, ins + 27), 1);
    EXPECT_EQ(U32(b, ins + 29), 40u);
    EXPECT_EQ(b[ins + 33], 0);
    EXPECT_EQ(b[ins + 33 + 95], 1); // note map entry of the last note
    // Envelopes, vibrato, fadeout and reserved bytes fill the header from 129 up to 263, all zero
    // when nothing is set.
    EXPECT_EQ(Slice(b, ins + 129, 134), Bytes(134, 0));

    const std::size_t sh = layout.sampleHeader[0][0];
    EXPECT_EQ(sh, ins + 263);
    EXPECT_EQ(U32(b, sh), 5u);
    EXPECT_EQ(U32(b, sh + 4), 1u);
    EXPECT_EQ(U32(b, sh + 8), 2u);
    // Volume, finetune, type, panning, relative note and a reserved byte. Negative values are
    // stored in two's complement: -16 as 0xF0 and -12 as 0xF4.
    EXPECT_EQ(Slice(b, sh + 12, 6), (Bytes{48, 0xF0, 0x01, 0x40, 0xF4, 0x00}));
    EXPECT_EQ(Text(b, sh + 18, 22), std::string("kick sample") + std::string(11, '\0'));

    // Each stored byte is the difference to the previous value, modulo 256.
    EXPECT_EQ(layout.sampleData[0][0], sh + 40);
    // The large steps wrap around: -128 - 16 = -144 is stored as 0x70, and 127 - (-128) = 255 as
    // 0xFF.
    EXPECT_EQ(Slice(b, sh + 40, 5), (Bytes{0x10, 0x05, 0xFB, 0x70, 0xFF}));
    EXPECT_EQ(b.size(), sh + 45);
}

TEST(XmBuilder, DeltaCodes16BitSamplesAsLittleEndianDifferences) {
    XmSample sample;
    sample.type = kXmSample16Bit;
    // The last two values force the difference to wrap modulo 65536: -32768 - 4095 = -36863
    // becomes 0x7001, stored as 01 70.
    sample.pcm16 = {0x1000, 0x0FFF, -32768, 32767};
    XmInstrument instrument;
    instrument.samples = {sample};
    XmModule module;
    module.instruments = {instrument};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);
    EXPECT_EQ(U32(b, layout.sampleHeader[0][0]), 8u); // the length counts bytes
    EXPECT_EQ(b[layout.sampleHeader[0][0] + 14], kXmSample16Bit);
    EXPECT_EQ(Slice(b, layout.sampleData[0][0], 8),
              (Bytes{0x00, 0x10, 0xFF, 0xFF, 0x01, 0x70, 0xFF, 0xFF}));
}

// Raw data skip the delta coding, and the stated length changes only the header: it says 40000
// while two bytes follow.
TEST(XmBuilder, SampleOverridesWriteRawDataAndStatedLength) {
    XmSample sample;
    sample.rawData = Bytes{0xAA, 0xBB};
    sample.lengthField = 40000;
    XmInstrument instrument;
    instrument.samples = {sample};
    XmModule module;
    module.instruments = {instrument};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);
    EXPECT_EQ(U32(b, layout.sampleHeader[0][0]), 40000u);
    EXPECT_EQ(Slice(b, layout.sampleData[0][0], 2), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(b.size(), layout.sampleData[0][0] + 2);
}

// Unless a size is given, an instrument header takes 33 bytes without samples and 263 with them. A
// given size cuts or pads the header, and the size for sample headers does the same to each of
// those. With two samples and sample headers of 44 bytes, the data begin 263 + 88 = 351 bytes
// after the instrument.
TEST(XmBuilder, InstrumentHeaderSizesDecideWhereTheSampleHeadersBegin) {
    struct Case {
        std::optional<std::uint32_t> headerSize;
        std::uint32_t sampleHeaderSize;
        std::size_t samples;
        std::uint32_t headerBytes; // bytes from the instrument to its first sample header
    };
    const Case cases[] = {
        {std::nullopt, 40, 0, 33},  {std::nullopt, 40, 2, 263}, {29, 40, 0, 29},
        {243, 40, 1, 243},          {300, 40, 1, 300},          {std::nullopt, 44, 2, 263},
        {std::nullopt, 30, 2, 263},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.headerBytes) + " / " + std::to_string(c.sampleHeaderSize));
        XmInstrument instrument;
        // A name that fills its field has no terminating zero.
        instrument.name = "abcdefghijklmnopqrstuv"; // all 22 bytes
        instrument.headerSize = c.headerSize;
        instrument.sampleHeaderSize = c.sampleHeaderSize;
        for (std::size_t i = 0; i < c.samples; ++i) {
            instrument.samples.push_back(Sample8({1, 2, 3}));
        }
        // The second instrument shows where the first one really ends: its name must be found at
        // the computed offset.
        XmInstrument next;
        next.name = "next";
        XmModule module;
        module.instruments = {instrument, next};
        XmLayout layout;
        const Bytes b = BuildXm(module, &layout);

        const std::size_t ins = layout.instrumentHeader[0];
        EXPECT_EQ(U32(b, ins), c.headerBytes);
        EXPECT_EQ(Text(b, ins + 4, 22), instrument.name);
        EXPECT_EQ(U16(b, ins + 27), c.samples);
        // The sample header size lies at 29 to 32, so a header of 29 bytes ends before it and
        // those offsets belong to the next instrument.
        if (c.headerBytes >= 33) {
            EXPECT_EQ(U32(b, ins + 29), c.sampleHeaderSize);
        }
        if (c.headerBytes > 263) {
            EXPECT_EQ(Slice(b, ins + 263, c.headerBytes - 263), Bytes(c.headerBytes - 263, 0));
        }
        std::size_t at = ins + c.headerBytes;
        // All sample headers come first, one after the other, and only then the data of all
        // samples.
        for (std::size_t i = 0; i < c.samples; ++i) {
            EXPECT_EQ(layout.sampleHeader[0][i], at);
            EXPECT_EQ(U32(b, at), 3u);
            at += c.sampleHeaderSize;
        }
        for (std::size_t i = 0; i < c.samples; ++i) {
            EXPECT_EQ(layout.sampleData[0][i], at);
            // The values 1, 2, 3 are stored as differences, hence three ones.
            EXPECT_EQ(Slice(b, at, 3), (Bytes{1, 1, 1}));
            at += 3;
        }
        // After the last sample, at is where the next instrument must begin.
        EXPECT_EQ(layout.instrumentHeader[1], at);
        EXPECT_EQ(Text(b, at + 4, 4), "next");
    }
}

// Patterns begin at 60 plus the header size: at 336, 340 and 260 here. The larger size adds zeros
// after the order table, while 200 cuts the table down to 180 entries.
TEST(XmBuilder, ModuleHeaderSizeMovesThePatterns) {
    for (std::uint32_t headerSize : {276u, 280u, 200u}) {
        SCOPED_TRACE(headerSize);
        XmModule module;
        module.headerSize = headerSize;
        // A full table of sevens can be told from zero padding. There is no pattern 7, and the
        // builder does not object.
        module.orders = std::vector<std::uint8_t>(256, 7);
        module.patterns = {EmptyPattern(1)};
        XmLayout layout;
        const Bytes b = BuildXm(module, &layout);
        EXPECT_EQ(U32(b, 60), headerSize);
        EXPECT_EQ(layout.patternHeader[0], 60 + headerSize);
        EXPECT_EQ(U32(b, 60 + headerSize), 9u);
        // The template argument is spelled out because the two operands have different types.
        const std::size_t orderEnd = std::min<std::size_t>(336, 60 + headerSize);
        EXPECT_EQ(Slice(b, 80, orderEnd - 80), Bytes(orderEnd - 80, 7));
        if (60 + headerSize > 336) {
            EXPECT_EQ(Slice(b, 336, 60 + headerSize - 336), Bytes(60 + headerSize - 336, 0));
        }
    }
}

TEST(XmBuilder, CountOverridesChangeOnlyTheirFields) {
    XmModule module;
    module.orders = {0, 0};
    module.patterns = {EmptyPattern(4)};
    XmInstrument instrument;
    instrument.samples = {Sample8({5})};
    module.instruments = {instrument};
    // Built before the overrides are set, as the reference for the comparison below.
    const Bytes plain = BuildXm(module);

    module.songLength = 0;
    module.patternCountField = 0x0200;
    module.instrumentCountField = 40;
    module.instruments[0].sampleCountField = 0x0111;
    XmLayout layout;
    const Bytes changed = BuildXm(module, &layout);
    // Has to stop the test on failure, because the loop indexes both files by the size of one.
    ASSERT_EQ(changed.size(), plain.size());
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] != changed[i]) {
            differing.push_back(i);
        }
    }
    const std::size_t count = layout.instrumentHeader[0] + 27;
    // Only bytes that really change are listed. The pattern count goes from 1 to 0x0200 and alters
    // both its bytes; the song length and the instrument count alter just the low one.
    EXPECT_EQ(differing, (std::vector<std::size_t>{64, 70, 71, 72, count, count + 1}));
    EXPECT_EQ(U16(changed, 70), 0x0200);
    EXPECT_EQ(U16(changed, 72), 40);
    EXPECT_EQ(U16(changed, count), 0x0111);
}

TEST(XmBuilder, LayoutPointsAtEveryPart) {
    XmModule module;
    module.orders = {1, 0};
    XmPattern busy = EmptyPattern(3);
    busy.Set(1, 0, XmCell{0x31, 1, 0x40, 0x0F, 0x06});
    module.patterns = {EmptyPattern(2), busy};
    // Without samples this instrument gets the short header of 33 bytes and empty lists in the
    // layout.
    XmInstrument empty;
    XmInstrument two;
    two.samples = {Sample8({1, 2, 3, 4}), XmSample{}};
    // The type has to say 16 bits for pcm16 to be the sample's data.
    two.samples[1].type = kXmSample16Bit;
    two.samples[1].pcm16 = {-1, 1};
    module.instruments = {empty, two};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);

    // Every offset is where the size fields before it say the part begins.
    ASSERT_EQ(layout.patternHeader.size(), 2u);
    EXPECT_EQ(layout.patternHeader[0], 336u);
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(layout.patternData[p], layout.patternHeader[p] + 9);
        const std::size_t end = layout.patternData[p] + U16(b, layout.patternHeader[p] + 7);
        // Each pattern must end where the next one starts, and the last one where the first
        // instrument starts.
        EXPECT_EQ(p + 1 < 2 ? layout.patternHeader[p + 1] : layout.instrumentHeader[0], end);
    }
    // Twelve cells of at least one byte, plus four more for the cell that is stored in full.
    EXPECT_EQ(U16(b, layout.patternHeader[1] + 7), 3u * 4 + 4); // one full cell, 11 empty
    EXPECT_EQ(layout.instrumentHeader[1], layout.instrumentHeader[0] + 33);
    EXPECT_TRUE(layout.sampleHeader[0].empty());
    EXPECT_TRUE(layout.sampleData[0].empty());
    ASSERT_EQ(layout.sampleHeader[1].size(), 2u);
    EXPECT_EQ(layout.sampleHeader[1][0], layout.instrumentHeader[1] + 263);
    EXPECT_EQ(layout.sampleHeader[1][1], layout.sampleHeader[1][0] + 40);
    EXPECT_EQ(layout.sampleData[1][0], layout.sampleHeader[1][1] + 40);
    // The stored length of the first sample leads to the second, with no padding between them.
    EXPECT_EQ(layout.sampleData[1][1], layout.sampleData[1][0] + U32(b, layout.sampleHeader[1][0]));
    EXPECT_EQ(U32(b, layout.sampleHeader[1][1]), 4u);
    // Two 16-bit values take four bytes.
    EXPECT_EQ(layout.totalSize, layout.sampleData[1][1] + 4);
    EXPECT_EQ(layout.totalSize, b.size());
}

TEST(XmBuilder, RefusesDescriptionsItCannotWrite) {
    // The text, order and envelope faults go one past what fits: 20 characters for the song name,
    // 17 for the id text, 22 for instrument and sample names, 256 orders and 12 envelope points.
    // The rows and channels faults contradict the cells the pattern already holds. The pcm16 fault
    // gives an 8-bit sample a second set of values.
    const std::function<void(XmModule&)> faults[] = {
        [](XmModule& m) { m.name = std::string(21, 'x'); },
        [](XmModule& m) { m.idText = "Extended module: !"; },
        [](XmModule& m) { m.orders.assign(257, 0); },
        [](XmModule& m) { m.patterns[0].rows = 32; },
        [](XmModule& m) { m.channels = 8; },
        [](XmModule& m) { m.instruments[0].name = std::string(23, 'x'); },
        [](XmModule& m) { m.instruments[0].samples[0].pcm16 = {1}; },
        [](XmModule& m) { m.instruments[0].samples[0].name = std::string(23, 'x'); },
        [](XmModule& m) { m.headerSize = kXmMaxPadding + 1; },
        [](XmModule& m) { m.instruments[0].headerSize = kXmMaxPadding + 1; },
        [](XmModule& m) { m.instruments[0].volumeEnvelope.points.resize(13); },
        [](XmModule& m) { m.instruments[0].panningEnvelope.points.resize(13); },
    };
    XmModule valid;
    valid.orders = {0};
    valid.patterns = {EmptyPattern(64)};
    XmInstrument instrument;
    instrument.samples = {Sample8({1})};
    valid.instruments = {instrument};
    // Shows that the unchanged module builds, without which the exceptions below would prove
    // nothing.
    ASSERT_NO_THROW(BuildXm(valid));
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy each time keeps the faults from adding up.
        XmModule module = valid;
        faults[i](module);
        EXPECT_THROW(BuildXm(module), std::invalid_argument);
    }
}

TEST(XmBuilder, WritesEnvelopesVibratoAndFadeoutInTheInstrumentHeader) {
    XmInstrument instrument;
    instrument.samples = {Sample8({1})};
    // The tick 0x0123 needs both bytes of its word, so a wrong byte order would show.
    instrument.volumeEnvelope.points = {{0, 64}, {10, 32}, {0x0123, 0}};
    instrument.volumeEnvelope.sustainPoint = 1;
    instrument.volumeEnvelope.loopStart = 0;
    instrument.volumeEnvelope.loopEnd = 2;
    instrument.volumeEnvelope.type = kXmEnvelopeOn | kXmEnvelopeSustain | kXmEnvelopeLoop;
    for (std::uint16_t i = 0; i < 12; ++i) { // all 12 places
        // The products are of type int, and braces do not allow narrowing without the casts.
        instrument.panningEnvelope.points.push_back(
            {static_cast<std::uint16_t>(i * 4), static_cast<std::uint16_t>(i * 5)});
    }
    instrument.panningEnvelope.sustainPoint = 11;
    instrument.panningEnvelope.loopStart = 3;
    instrument.panningEnvelope.loopEnd = 9;
    instrument.panningEnvelope.type = kXmEnvelopeOn;
    instrument.vibratoType = 2;
    instrument.vibratoSweep = 0x80;
    instrument.vibratoDepth = 15;
    instrument.vibratoRate = 63;
    instrument.fadeout = 0x0FFF;
    XmModule module;
    module.instruments = {instrument};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);

    const std::size_t ins = layout.instrumentHeader[0];
    EXPECT_EQ(U32(b, ins), 263u);
    // Volume envelope points from 129: tick, then value, 16 bits each.
    EXPECT_EQ(Slice(b, ins + 129, 12), (Bytes{0, 0, 64, 0, 10, 0, 32, 0, 0x23, 0x01, 0, 0}));
    // An envelope has room for 12 points of four bytes. Three are used, which leaves 48 - 12 = 36
    // zero bytes.
    EXPECT_EQ(Slice(b, ins + 141, 36), Bytes(36, 0));
    // Panning envelope points from 177.
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U16(b, ins + 177 + 4 * i), i * 4);
        EXPECT_EQ(U16(b, ins + 177 + 4 * i + 2), i * 5);
    }
    // Counts, volume sustain and loop, panning sustain and loop, types, vibrato.
    EXPECT_EQ(Slice(b, ins + 225, 14), (Bytes{3, 12, 1, 0, 2, 11, 3, 9, 7, 1, 2, 0x80, 15, 63}));
    EXPECT_EQ(U16(b, ins + 239), 0x0FFF);
    EXPECT_EQ(Slice(b, ins + 241, 22), Bytes(22, 0)); // reserved
    EXPECT_EQ(layout.sampleHeader[0][0], ins + 263);

    // A stated point count is written instead of the number of points.
    module.instruments[0].volumeEnvelope.pointCountField = 40;
    module.instruments[0].panningEnvelope.pointCountField = 0;
    // The offset ins still holds for this build, because a stated point count changes no sizes.
    const Bytes counted = BuildXm(module);
    EXPECT_EQ(Slice(counted, ins + 225, 2), (Bytes{40, 0}));
    // The points stay in the file even if the stated count is larger or smaller than their number.
    EXPECT_EQ(Slice(counted, ins + 129, 12), Slice(b, ins + 129, 12));
}

TEST(XmBuilder, TheShortHeadersOfInstrumentsCutTheEnvelopesOff) {
    // Envelope and fadeout are set but there are no samples, so the 33-byte header ends before
    // them. They are dropped without an exception.
    XmInstrument bare;
    bare.volumeEnvelope.points = {{0, 64}};
    bare.volumeEnvelope.type = kXmEnvelopeOn;
    bare.fadeout = 1000;
    XmInstrument cut = bare;
    cut.samples = {Sample8({1})};
    cut.headerSize = 243; // as some trackers write: without 20 of the reserved bytes
    XmModule module;
    module.instruments = {bare, cut};
    XmLayout layout;
    const Bytes b = BuildXm(module, &layout);
    EXPECT_EQ(layout.instrumentHeader[1], layout.instrumentHeader[0] + 33);
    const std::size_t ins = layout.instrumentHeader[1];
    // A header of 243 bytes still reaches past the envelopes, their types and the fadeout at 239,
    // and keeps two of the 22 reserved bytes.
    EXPECT_EQ(Slice(b, ins + 129, 4), (Bytes{0, 0, 64, 0}));
    EXPECT_EQ(b[ins + 233], kXmEnvelopeOn);
    EXPECT_EQ(U16(b, ins + 239), 1000);
    EXPECT_EQ(Slice(b, ins + 241, 2), Bytes(2, 0));
    EXPECT_EQ(layout.sampleHeader[1][0], ins + 243);
}

// A note's value is octave * 12 + semitone + 1, leaving 0 for an empty cell: A-4 is 48 + 9 + 1 =
// 58. B-7 is the highest at 96, and both key-off names give 97.
TEST(XmNote, ReadsTrackerNoteNames) {
    const std::pair<const char*, int> notes[] = {
        {"C-0", 1},  {"C#0", 2},  {"B-0", 12}, {"C-1", 13}, {"C-4", 49},
        {"C#4", 50}, {"A-4", 58}, {"B-7", 96}, {"===", 97}, {"off", 97},
    };
    for (const auto& [name, value] : notes) {
        EXPECT_EQ(Note(name), value) << name;
    }
    // Refused are an empty name, a missing dash, octave 8, unknown or small letters, E# and B#,
    // flats, and anything after the octave.
    for (const char* bad : {"", "C4", "C-8", "H-4", "E#4", "B#2", "c-4", "C-4 ", "Cb4"}) {
        // The quotes make the empty name and the trailing space visible in a failure message.
        EXPECT_THROW(Note(bad), std::invalid_argument) << '"' << bad << '"';
    }
}

} // namespace
} // namespace kovax::xmbuild
