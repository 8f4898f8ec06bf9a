/*
 * Checks how patterns are read from the bytes of an XM file: the packed cells, the sizes in the
 * pattern headers, the limits on what is accepted and the choice of channels. The tests change a
 * fixture module, sometimes replacing a pattern's packed bytes through rawData, and hand it to an
 * XmReader. Cells then come back from the reader's store through CellAt(pattern, row, channel),
 * header values from the returned Module. Reading ends in one of three ways that must stay
 * distinct: a Module, an empty optional for a module beyond the limits, or a ReadFailure for a
 * file that ends too soon.
 */
#include "platform/endian.h"
#include "xm_fixture.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

// A first byte of 80h or more opens a packed cell: its low five bits say which of note,
// instrument, volume, effect and parameter follow, in that order, and the fields not announced
// read as 0. A first byte below 80h is itself the note of a full cell of five bytes. So 83h (bits
// 0 and 1) makes 31h the note and 02h the instrument, and in the second row 90h, 88h and 84h each
// bring a single field.
TEST(ReadModulePatterns, DecodesBothCellForms) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.patterns[0] = EmptyPattern(2);
    // 83 31 02 | 80 | 31 01 40 0F 06 | E1 31, then a second row of packed cells.
    m.patterns[0].rawData = std::vector<std::uint8_t>{
        0x83, 0x31, 0x02, 0x80, 0x31, 0x01, 0x40, 0x0F, 0x06, 0xE1, 0x31, 0x9F,
        1,    2,    3,    4,    5,    0x90, 7,    0x88, 8,    0x84, 9};
    ASSERT_TRUE(t.Read(m));
    EXPECT_EQ(t.CellAt(0, 0, 0), (RowCell{0x31, 2, 0, 0, 0}));
    EXPECT_EQ(t.CellAt(0, 0, 1), RowCell{});
    EXPECT_EQ(t.CellAt(0, 0, 2), (RowCell{0x31, 1, 0x40, 0x0F, 0x06}));
    EXPECT_EQ(t.CellAt(0, 0, 3), (RowCell{0x31, 0, 0, 0, 0})); // bits 5 and 6 mean nothing
    EXPECT_EQ(t.CellAt(0, 1, 0), (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.CellAt(0, 1, 1), (RowCell{0, 0, 0, 0, 7}));
    EXPECT_EQ(t.CellAt(0, 1, 2), (RowCell{0, 0, 0, 8, 0}));
    EXPECT_EQ(t.CellAt(0, 1, 3), (RowCell{0, 0, 9, 0, 0}));
}

// The packed size bounds the cells of a pattern, and running out of bytes inside a cell is no
// error here: the fields already read stay and the missing ones are 0. That differs from a file
// that ends early, which is a read failure.
TEST(ReadModulePatterns, CellsTheDataEndInsideKeepWhatIsThereAndTheRestAreEmpty) {
    struct Case {
        std::vector<std::uint8_t> data;
        RowCell first;
    } cases[] = {
        {{0x87, 0x31, 0x02}, {0x31, 2, 0, 0, 0}}, // three fields announced, two there
        {{0x31, 0x01}, {0x31, 1, 0, 0, 0}},       // a full cell cut after two bytes
        {{}, {0, 0, 0, 0, 0}},                    // a pattern without stored data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        XmReader t;
        XmModule m = OnePatternModule();
        m.patterns[0].rawData = c.data;
        // The next pattern's bytes must never be read as cells of this one.
        m.patterns.push_back(EmptyPattern(1));
        m.patterns[1].rawData = std::vector<std::uint8_t>{0x31, 0x31, 0x31, 0x31, 0x31};
        std::optional<Module> read = t.Read(m);
        ASSERT_TRUE(read);
        EXPECT_EQ(t.CellAt(0, 0, 0), c.first);
        // Row 0 starts at channel 1 because channel 0 holds the case's own cell, compared just
        // above.
        for (std::uint32_t row = 0; row < 4; ++row) {
            for (std::uint32_t ch = (row == 0 ? 1 : 0); ch < 4; ++ch) {
                EXPECT_EQ(t.CellAt(0, row, ch), RowCell{}) << row << " " << ch;
            }
        }
        EXPECT_EQ(t.CellAt(1, 0, 0), (RowCell{0x31, 0x31, 0x31, 0x31, 0x31}));
        // The size is kept as stored, 3, 2 or 0 bytes, although the first case's cell would need
        // four: the 87h and three fields.
        EXPECT_EQ(read->patterns[0].packedSize, c.data.size());
        EXPECT_EQ(read->patterns[1].rowCount, 1);
    }
}

// Each pattern has a cell in its last row (63, 2 and 255), so a row count read too small would
// lose it. The 256 rows also need more than one byte: cut to eight bits, that count would become
// 0.
TEST(ReadModulePatterns, RowCountsAndPackedSizesAsStored) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.patterns = {EmptyPattern(64), EmptyPattern(3), EmptyPattern(256)};
    m.patterns[0].Set(63, 3, XmCell{1, 2, 3, 4, 5});
    m.patterns[1].packingType = 7;
    m.patterns[1].Set(2, 1, XmCell{96, 0, 0, 0, 0});
    m.patterns[2].Set(255, 0, XmCell{97, 0, 0, 0, 0});
    XmLayout layout;
    std::optional<Module> read = t.Read(BuildXm(m, &layout));
    ASSERT_TRUE(read);
    EXPECT_EQ(t.CellAt(0, 63, 3), (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.CellAt(1, 2, 1), (RowCell{96, 0, 0, 0, 0}));
    EXPECT_EQ(t.CellAt(2, 255, 0), (RowCell{97, 0, 0, 0, 0}));
    const auto& headers = read->patterns;
    EXPECT_EQ(headers[0].headerLength, 9u);
    EXPECT_EQ(headers[0].rowCount, 64);
    EXPECT_EQ(headers[1].packingType, 7); // stored, not checked
    EXPECT_EQ(headers[1].rowCount, 3);
    EXPECT_EQ(headers[2].rowCount, 256);
    EXPECT_EQ(headers[3].rowCount, 0); // a pattern the file does not hold
    // Every pattern's packed size is the bytes the builder wrote for it.
    EXPECT_EQ(headers[0].packedSize, layout.patternHeader[1] - layout.patternData[0]);
    EXPECT_EQ(headers[1].packedSize, layout.patternHeader[2] - layout.patternData[1]);
    // This module has no instruments, so the last pattern's packed bytes run to the end of the
    // file.
    EXPECT_EQ(headers[2].packedSize, layout.totalSize - layout.patternData[2]);
}

TEST(ReadModulePatterns, TheDataFollowTheHeaderLengthTheFieldSaysAtLeastNine) {
    // The builder pads a header longer than nine bytes with zero bytes up to
    // its stated length; a shorter one is nine bytes with that field.
    for (std::uint32_t length : {0u, 5u, 8u, 9u, 10u, 64u}) {
        SCOPED_TRACE(length);
        XmReader t;
        XmModule m = OnePatternModule();
        // Pattern 1 gets the unusual header length; pattern 2 stands behind it to show that the
        // reader is still in step afterwards.
        m.patterns.push_back(EmptyPattern(3));
        m.patterns[1].Set(2, 1, XmCell{96, 0, 0, 0, 0});
        m.patterns[1].headerLengthField = length;
        m.patterns.push_back(EmptyPattern(1));
        m.patterns[2].Set(0, 3, XmCell{1, 2, 3, 4, 5});
        XmLayout layout;
        std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
        // Makes sure the builder laid the file out as the test assumes: lengths 0, 5 and 8 put the
        // data nine bytes after the header's start, 10 puts them after one byte of padding and 64
        // after 55.
        ASSERT_EQ(layout.patternData[1] - layout.patternHeader[1], std::max(length, 9u));
        std::optional<Module> read = t.Read(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->patterns[1].headerLength, length); // kept as stored
        EXPECT_EQ(t.CellAt(1, 2, 1), (RowCell{96, 0, 0, 0, 0}));
        // This cell is found only if the reader skipped the same distance as the builder and then
        // took exactly pattern 1's packed bytes.
        EXPECT_EQ(t.CellAt(2, 0, 3), (RowCell{1, 2, 3, 4, 5}));
    }
}

// Patterns followed by one instrument: the reader finds the instrument right
// after the last pattern's packed bytes, however the patterns end.
TEST(ReadModulePatterns, TheInstrumentsFollowTheLastPatternsPackedBytes) {
    // The song header begins at offset 60 and its stated size counts from there, so the patterns
    // normally begin at 60 + 276 = 336. The last two cases move them to 60 + 21 = 81 and 60 + 300
    // = 360, which a reader with a fixed start would miss.
    struct Case {
        const char* what;
        std::function<void(XmModule&)> change;
        std::function<void(std::vector<std::uint8_t>&)> patch;
    } cases[] = {
        {"no patterns at all", [](XmModule& m) { m.patterns.clear(); }, nullptr},
        {"patterns of 64, 3 and 256 rows",
         [](XmModule& m) {
             m.patterns = {EmptyPattern(64), EmptyPattern(3), EmptyPattern(256)};
             m.patterns[1].Set(1, 1, XmCell{1, 2, 3, 4, 5});
         },
         nullptr},
        {"packed bytes beyond the last cell",
         [](XmModule& m) {
             std::vector<std::uint8_t> data(4, 0x80); // the four cells of row 0 ...
             data.resize(40, 0x31);                   // ... and 36 bytes no cell takes
             m.patterns[0] = EmptyPattern(1);
             m.patterns[0].rawData = data;
         },
         nullptr},
        {"a pattern without stored data",
         [](XmModule& m) { m.patterns[0].rawData = std::vector<std::uint8_t>{}; }, nullptr},
        {"a song header that holds one order entry: the patterns begin at 81",
         [](XmModule& m) { m.headerSize = 21; }, nullptr},
        {"a song header longer than 276: the patterns begin after it",
         [](XmModule& m) { m.headerSize = 300; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmReader t;
        XmModule m = OnePatternModule();
        if (c.change) {
            c.change(m);
        }
        // The instrument is put in after the case's change and has a recognisable name, length 3
        // and volume 9. If the reader started even one byte off, these values would not all come
        // out right below.
        m.instruments = {Instrument("after", {Sample8(3, 9)})};
        std::vector<std::uint8_t> bytes = BuildXm(m);
        if (c.patch) {
            c.patch(bytes);
        }
        std::optional<Module> read = t.Read(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(t.TakeOutput(), Pair(1, "after"));
        EXPECT_EQ(read->drums.nextFreeSlot, 2);
        EXPECT_EQ(read->drums.slots[1].name, Padded("after"));
        EXPECT_EQ(read->drums.slots[1].length, 3);
        EXPECT_EQ(read->drums.slots[1].volume, 9);
        EXPECT_EQ(t.SampleBytes(read->drums.slots[1]), Ramp(3));
        EXPECT_TRUE(read->instruments[1].hasSample);
        EXPECT_EQ(read->instruments[1].volume, 9);
    }
}

// Going over a limit gives an empty result, not a read failure, and the check has to come before
// the cells are stored. With 257 patterns that means before pattern 0 is decoded; in the other two
// cases pattern 1 is at fault, and nothing is asked about pattern 0, which is within the limits.
TEST(ReadModulePatterns, ModulesBeyondWhatTheReaderHoldsAreRefused) {
    struct Case {
        const char* what;
        void (*change)(XmModule&);
        std::uint32_t pattern; // the pattern whose cell must not be stored
    } cases[] = {
        {"257 patterns", [](XmModule& m) { m.patternCountField = 257; }, 0},
        {"257 rows",
         [](XmModule& m) {
             m.patterns.push_back(EmptyPattern(257));
             m.patterns[1].Set(0, 0, XmCell{7, 0, 0, 0, 0});
         },
         1},
        {"18193 packed bytes",
         [](XmModule& m) {
             m.patterns.push_back(EmptyPattern(1));
             // Five bytes below 80h make a full cell, so a reader that decoded first and checked
             // the size later would leave note 7 in the store.
             std::vector<std::uint8_t> data = {7, 7, 7, 7, 7};
             data.resize(18193, 0x80);
             m.patterns[1].rawData = data;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmReader t;
        XmModule m = OnePatternModule();
        m.patterns[0].Set(0, 0, XmCell{5, 0, 0, 0, 0});
        m.instruments = {Instrument("never", {Sample8(3)})};
        c.change(m);
        EXPECT_FALSE(t.Read(m));
        EXPECT_EQ(t.CellAt(c.pattern, 0, 0), RowCell{}); // nothing kept of the refused pattern
        EXPECT_EQ(t.TakeOutput(), "");                   // the instruments are not looked at
    }
}

// The accepting side of the limits: 256 patterns, 256 rows and 18,192 packed bytes each pass,
// where one more of any of them is refused. The cells checked lie in the last pattern and the last
// row, where an index that is one short would show.
TEST(ReadModulePatterns, ExactlyAtTheLimitsIsFine) {
    {
        SCOPED_TRACE("256 patterns");
        XmReader t;
        XmModule m = OnePatternModule();
        m.patterns.assign(256, EmptyPattern(1));
        m.patterns[255].Set(0, 2, XmCell{3, 3, 3, 3, 3});
        std::optional<Module> read = t.Read(m);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->patterns[255].rowCount, 1);
        EXPECT_EQ(t.CellAt(255, 0, 2), (RowCell{3, 3, 3, 3, 3}));
    }
    {
        SCOPED_TRACE("256 rows in 18192 packed bytes");
        XmReader t;
        XmModule m = OnePatternModule();
        m.patterns[0] = EmptyPattern(256);
        // 1023 empty cells, the last cell of row 255, then bytes no cell takes.
        std::vector<std::uint8_t> data(18192, 0x55);
        // 256 rows of 4 channels are 1,024 cells. The 1,023 empty ones take one byte each and the
        // last takes two, so the cells end after 1,025 bytes and the other 17,167 must be passed
        // over to reach the instrument.
        std::fill_n(data.begin(), 1023, 0x80);
        data[1023] = 0x81;
        data[1024] = 0x31;
        m.patterns[0].rawData = data;
        m.instruments = {Instrument("after", {Sample8(2, 17)})};
        std::optional<Module> read = t.Read(m);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->patterns[0].rowCount, 256);
        EXPECT_EQ(read->patterns[0].packedSize, 18192);
        EXPECT_EQ(t.CellAt(0, 255, 3), (RowCell{0x31, 0, 0, 0, 0}));
        EXPECT_EQ(t.CellAt(0, 255, 2), RowCell{});
        EXPECT_EQ(read->drums.slots[1].volume, 17); // found after all 18192 bytes
        EXPECT_EQ(t.TakeOutput(), Pair(1, "after"));
    }
}

TEST(ReadModulePatterns, ChosenChannelsAndWhatMattersOfTheOthers) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.channels = 6;
    m.patterns = {EmptyPattern(4, 6), EmptyPattern(2, 6)};
    for (std::uint8_t c = 0; c < 6; ++c) {
        m.patterns[0].Set(1, c, XmCell{static_cast<std::uint8_t>(10 + c), 1, 0x40, 4, 0x11});
    }
    m.patterns[0].Set(2, 4, XmCell{0, 0, 0x30, 15, 5});   // speed: matters
    m.patterns[0].Set(2, 1, XmCell{0, 0, 0, 13, 0x10});   // break: matters
    m.patterns[0].Set(3, 4, XmCell{0, 2, 0x20, 7, 0x33}); // neither note nor timing: left out
    // Channel 5 is one of the chosen channels, so its timing effect stays in its own cell and must
    // not turn up among the cells left out: that row's list is expected to be empty.
    m.patterns[1].Set(1, 5, XmCell{0, 0, 0, 15, 0x40});
    ChannelChoice choice;
    // The position is the converter channel, the value the tracker channel it takes. Converter
    // channel 0 takes tracker channel 5, whose note in row 1 is 10 + 5 = 15; kNone leaves
    // converter channel 2 without cells.
    choice.trackerChannel = {5, 2, ChannelChoice::kNone, 0};
    std::optional<Module> read = t.Read(BuildXm(m), choice);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->channels.trackerChannel, choice.trackerChannel);
    // The chosen channels' cells at their converter channels, the others empty.
    EXPECT_EQ(t.CellAt(0, 1, 0), (RowCell{15, 1, 0x40, 4, 0x11}));
    EXPECT_EQ(t.CellAt(0, 1, 1), (RowCell{12, 1, 0x40, 4, 0x11}));
    EXPECT_EQ(t.CellAt(0, 1, 2), RowCell{});
    EXPECT_EQ(t.CellAt(0, 1, 3), (RowCell{10, 1, 0x40, 4, 0x11}));
    // Of the channels left out (1, 3, 4), notes and timing effects by row, in channel order.
    using Cells = std::vector<LeftOutCell>;
    ASSERT_EQ(read->leftOut.size(), 2u);
    ASSERT_EQ(read->leftOut[0].size(), 4u);
    ASSERT_EQ(read->leftOut[1].size(), 2u);
    // Compares position by position, so the order counts: in row 2 channel 4 was set before
    // channel 1, yet channel 1 must come first.
    const auto same = [](const Cells& got, const Cells& want) {
        if (got.size() != want.size()) {
            return false;
        }
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (got[k].trackerChannel != want[k].trackerChannel || got[k].note != want[k].note ||
                got[k].effect != want[k].effect || got[k].param != want[k].param) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(read->leftOut[0][0], {}));
    // These cells are kept for their notes, and their effect 4, which is not a timing effect,
    // comes along with them.
    EXPECT_TRUE(same(read->leftOut[0][1], {{1, 11, 4, 0x11}, {3, 13, 4, 0x11}, {4, 14, 4, 0x11}}));
    EXPECT_TRUE(same(read->leftOut[0][2], {{1, 0, 13, 0x10}, {4, 0, 15, 5}}));
    EXPECT_TRUE(same(read->leftOut[0][3], {}));
    EXPECT_TRUE(same(read->leftOut[1][1], {}));
}

// A module may state 65,535 channels: channel numbers from 32,768 on are
// channels like the others, and the cells of a row end where its data do.
TEST(ReadModulePatterns, ChannelsOfAModuleOf65535) {
    // 32,768 is the first number that turns negative in a signed 16-bit value, so channels 32,767
    // and 32,768 stand on either side of that edge, one left out and one chosen.
    XmReader t;
    XmModule m = OnePatternModule();
    m.channels = 65535;
    m.patterns = {EmptyPattern(3, 0)};
    // Row 0: a note in channel 0, channels 1 to 32,766 empty, notes in 32,767
    // (left out) and 32,768; then the data end, inside row 0.
    std::vector<std::uint8_t> data{0x81, 0x31};
    // With channel 0 before them, these 32,766 one-byte cells fill channels 1 to 32,766, so the
    // next cell belongs to 32,767. The data come to 32,773 bytes, more than the 18,192 allowed to
    // a module of few channels.
    data.insert(data.end(), 32766, 0x80);
    data.insert(data.end(), {0x81, 0x32, 0x83, 0x33, 0x02});
    m.patterns[0].rawData = data;
    ChannelChoice choice;
    choice.trackerChannel = {0, 1, 2, 32768};
    // What the store held before: the cells past the data are written empty.
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t ch = 0; ch < 4; ++ch) {
            storage::StoreCell(t.stores.patterns, 0, row, ch, RowCell{9, 9, 9, 9, 9});
        }
    }
    std::optional<Module> read = t.Read(BuildXm(m), choice);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->channels.trackerChannel, choice.trackerChannel);
    EXPECT_EQ(t.CellAt(0, 0, 0), (RowCell{0x31, 0, 0, 0, 0}));
    EXPECT_EQ(t.CellAt(0, 0, 1), RowCell{});
    EXPECT_EQ(t.CellAt(0, 0, 2), RowCell{});
    EXPECT_EQ(t.CellAt(0, 0, 3), (RowCell{0x33, 2, 0, 0, 0}));
    for (std::uint32_t row = 1; row < 3; ++row) {
        for (std::uint32_t ch = 0; ch < 4; ++ch) {
            // Rows 1 and 2 have no bytes at all; the nines stored beforehand must still have been
            // overwritten.
            EXPECT_EQ(t.CellAt(0, row, ch), RowCell{}) << row << " " << ch;
        }
    }
    ASSERT_EQ(read->leftOut.size(), 1u);
    ASSERT_EQ(read->leftOut[0].size(), 3u);
    ASSERT_EQ(read->leftOut[0][0].size(), 1u);
    EXPECT_EQ(read->leftOut[0][0][0].trackerChannel, 32767);
    EXPECT_EQ(read->leftOut[0][0][0].note, 0x32);
    EXPECT_TRUE(read->leftOut[0][1].empty());
}

// At 8 channels six bytes a cell would give 6 * 256 * 8 = 12,288, which is less than 18,192, so
// the limit does not shrink below that. Each limit is tried exactly and with one byte more.
TEST(ReadModulePatterns, ThePackedLimitGrowsWithTheChannels) {
    // Six bytes a cell at most: 256 rows of 32 channels may take 49,152 bytes;
    // with 8 channels the limit stays at 18,192.
    struct Case {
        std::uint16_t channels;
        std::size_t bytes;
        bool accepted;
    } cases[] = {
        {32, 49152, true},
        {32, 49153, false},
        {8, 18192, true},
        {8, 18193, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bytes << " bytes");
        XmReader t;
        XmModule m = OnePatternModule();
        m.channels = c.channels;
        m.patterns = {EmptyPattern(256, c.channels)};
        // The size alone decides here. All bytes are empty cells, and 256 rows of 32 channels use
        // up 8,192 of them, so the rest are bytes no cell takes.
        std::vector<std::uint8_t> data(c.bytes, 0x80);
        m.patterns[0].rawData = data;
        ChannelChoice choice;
        choice.trackerChannel = {0, 1, 2, 3};
        EXPECT_EQ(t.Read(BuildXm(m), choice).has_value(), c.accepted);
    }
}

// The cuts fall right before the first pattern header, four bytes into it, one byte into the
// packed data and one byte before the end of the file. Even the last must fail, although the
// packed size is within the limits: the bytes it promises are not all there.
TEST(ReadModulePatterns, AFileThatEndsInsideThePatternsIsAReadFailure) {
    XmModule m = OnePatternModule();
    m.patterns[0].Set(1, 1, XmCell{1, 1, 1, 1, 1});
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    for (std::size_t cut : {layout.patternHeader[0], layout.patternHeader[0] + 4,
                            layout.patternData[0] + 1, layout.totalSize - 1}) {
        SCOPED_TRACE(cut);
        XmReader t;
        std::vector<std::uint8_t> part(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        ReadFailure failure = ReadFailureOf([&] { t.Read(part); });
        EXPECT_EQ(failure.code, 100);
        EXPECT_EQ(failure.text, kReadPastEnd);
        EXPECT_EQ(t.TakeOutput(), ""); // the patterns print nothing
    }
}

} // namespace
} // namespace kovax::xm::test
