#include "xm_fixture.h"

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

using storage::RowCell;

TEST(UnpackPatterns, DecodesBothCellForms) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.patterns[0] = EmptyPattern(2);
    // 83 31 02 | 80 | 31 01 40 0F 06 | E1 31, then a second row of packed cells.
    m.patterns[0].rawData = std::vector<std::uint8_t>{
        0x83, 0x31, 0x02, 0x80, 0x31, 0x01, 0x40, 0x0F, 0x06, 0xE1, 0x31, 0x9F,
        1,    2,    3,    4,    5,    0x90, 7,    0x88, 8,    0x84, 9};
    t.Write(m);
    t.ReadUpToSamples();
    EXPECT_EQ(t.CellAt(0, 0, 0), (RowCell{0x31, 2, 0, 0, 0}));
    EXPECT_EQ(t.CellAt(0, 0, 1), RowCell{});
    EXPECT_EQ(t.CellAt(0, 0, 2), (RowCell{0x31, 1, 0x40, 0x0F, 0x06}));
    EXPECT_EQ(t.CellAt(0, 0, 3), (RowCell{0x31, 0, 0, 0, 0})); // bits 5 and 6 mean nothing
    EXPECT_EQ(t.CellAt(0, 1, 0), (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.CellAt(0, 1, 1), (RowCell{0, 0, 0, 0, 7}));
    EXPECT_EQ(t.CellAt(0, 1, 2), (RowCell{0, 0, 0, 8, 0}));
    EXPECT_EQ(t.CellAt(0, 1, 3), (RowCell{0, 0, 9, 0, 0}));
}

TEST(UnpackPatterns, CellsTheDataEndInsideKeepWhatIsThereAndTheRestAreEmpty) {
    struct Case {
        std::vector<std::uint8_t> data;
        RowCell first;
    } cases[] = {
        {{0x87, 0x31, 0x02}, {0x31, 2, 0, 0, 0}}, // three fields announced, two there
        {{0x31, 0x01}, {0x31, 1, 0, 0, 0}},       // a full cell cut after two bytes
        {{}, {0, 0, 0, 0, 0}},                    // a pattern without stored data
    };
    for (const Case& c : cases) {
        XmRun t;
        XmModule m = OnePatternModule();
        m.patterns[0].rawData = c.data;
        // The next pattern's bytes must never be read as cells of this one.
        m.patterns.push_back(EmptyPattern(1));
        m.patterns[1].rawData = std::vector<std::uint8_t>{0x31, 0x31, 0x31, 0x31, 0x31};
        t.Write(m);
        t.ReadUpToSamples();
        EXPECT_EQ(t.CellAt(0, 0, 0), c.first);
        for (std::uint32_t row = 0; row < 4; ++row) {
            for (std::uint32_t ch = (row == 0 ? 1 : 0); ch < 4; ++ch) {
                EXPECT_EQ(t.CellAt(0, row, ch), RowCell{}) << row << " " << ch;
            }
        }
        EXPECT_EQ(t.CellAt(1, 0, 0), (RowCell{0x31, 0x31, 0x31, 0x31, 0x31}));
    }
}

TEST(UnpackPatterns, HeadersSizesAndTheInstrumentStart) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.patterns = {EmptyPattern(64), EmptyPattern(3), EmptyPattern(256)};
    m.patterns[0].Set(63, 3, XmCell{1, 2, 3, 4, 5});
    m.patterns[1].headerLengthField = 5; // the data still follow 9 header bytes
    m.patterns[1].packingType = 7;
    m.patterns[1].Set(2, 1, XmCell{96, 0, 0, 0, 0});
    m.patterns[2].Set(255, 0, XmCell{97, 0, 0, 0, 0});
    XmLayout layout;
    t.Write(BuildXm(m, &layout));
    t.ReadUpToSamples();
    EXPECT_EQ(t.CellAt(0, 63, 3), (RowCell{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.CellAt(1, 2, 1), (RowCell{96, 0, 0, 0, 0}));
    EXPECT_EQ(t.CellAt(2, 255, 0), (RowCell{97, 0, 0, 0, 0}));
    const auto& headers = t->module.patterns;
    EXPECT_EQ(headers[1].headerLength, 5u);
    EXPECT_EQ(headers[1].packingType, 7);
    EXPECT_EQ(headers[1].rowCount, 3);
    EXPECT_EQ(headers[2].rowCount, 256);
    std::uint32_t expected = 336;
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(layout.patternHeader[p], expected);
        expected += 9 + headers[p].packedSize;
    }
    EXPECT_EQ(t->module.instrumentStart, expected);
}

TEST(UnpackPatterns, NoPatternsAtAll) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.patterns.clear();
    t.Write(m);
    t.ReadUpToSamples();
    EXPECT_EQ(t->module.instrumentStart, 336u);
}

TEST(UnpackPatterns, ModulesBeyondWhatTheReaderHoldsAreRefused) {
    struct Case {
        const char* what;
        void (*change)(XmModule&);
    } cases[] = {
        {"257 patterns", [](XmModule& m) { m.patternCountField = 257; }},
        {"257 rows", [](XmModule& m) { m.patterns.push_back(EmptyPattern(257)); }},
        {"18193 packed bytes",
         [](XmModule& m) {
             m.patterns.push_back(EmptyPattern(1));
             m.patterns[1].rawData = std::vector<std::uint8_t>(18193, 0x80);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmRun t;
        XmModule m = OnePatternModule();
        m.patterns[0].Set(0, 0, XmCell{5, 0, 0, 0, 0});
        c.change(m);
        t.Write(m);
        ASSERT_TRUE(ReadXmHeader(*t, t.file));
        EXPECT_EQ(UnpackPatterns(*t, t.file), UnpackResult::InvalidModule);
        EXPECT_EQ(t->module.patterns[1].rowCount, 0); // nothing kept of the refused pattern
    }
    XmRun t; // exactly at the limits is fine
    XmModule m = OnePatternModule();
    m.patterns[0] = EmptyPattern(256);
    m.patterns[0].rawData = std::vector<std::uint8_t>(18192, 0x80);
    t.Write(m);
    t.ReadUpToSamples();
}

TEST(UnpackPatterns, AFileThatEndsInsideThePatternsIsAReadFailure) {
    XmModule m = OnePatternModule();
    m.patterns[0].Set(1, 1, XmCell{1, 1, 1, 1, 1});
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    for (std::size_t cut :
         {layout.patternHeader[0] + 4, layout.patternData[0] + 1, layout.totalSize - 1}) {
        XmRun t;
        t.Write({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        ASSERT_TRUE(ReadXmHeader(*t, t.file));
        EXPECT_EQ(IoErrorCode([&] { UnpackPatterns(*t, t.file); }), 100) << cut;
    }
}

} // namespace
} // namespace kovax::xm::test
