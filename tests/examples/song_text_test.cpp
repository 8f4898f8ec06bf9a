/*
 * Tests how song text becomes an XM module, at two levels. ReadCell gets the words of a single
 * cell and throws CellError for a bad field; ParseSong gets a whole text and throws SongError,
 * which carries the line of the mistake. Good input is compared field by field with the expected
 * cells and module. Bad input must be refused, and for whole songs also with the right line and
 * message.
 */
#include "xmbuild/xm_builder.h"
#include "xmcompose/song_cells.h"
#include "xmcompose/song_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmcompose {
namespace {

using xmbuild::XmCell;

// Splits at blanks and treats a run of them as one, so an empty text gives no words. For the last
// word end is npos: substr then stops at the end of the text, and the next search from npos ends
// the loop.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
        const std::size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

TEST(SongCells, ReadTrackerNotation) {
    // Notes count from C-0 = 1 with 12 to the octave, so C-4 is 4 x 12 + 1 = 49 and B-7 is 96;
    // key-off is 97. Volume v adds its number to 0x10, which makes v64 0x50 and keeps v00 (0x10)
    // apart from an empty column (0). Effect letters go on from the digits: A is 10, W 32 and Z
    // 35.
    const std::pair<const char*, XmCell> cells[] = {
        {"C-4 01 v64 A0F", {49, 1, 0x50, 10, 0x0F}},
        {"=== .. d05 Y0C", {97, 0, 0x65, 34, 0x0C}},
        {"... .. c15 W19", {0, 0, 0x7F, 32, 0x19}},
        {"C#3 02 b01 P04", {38, 2, 0x81, 25, 0x04}},
        {"B-7 12 a09 S3b", {96, 12, 0x99, 28, 0x3B}},
        {"C-0 .. v00 037", {1, 0, 0x10, 0, 0x37}},
        {"--- .. ... Zff", {0, 0, 0, 35, 0xFF}},
        {"... .. ... ...", {}},
        {"", {}},
    };
    for (const auto& [text, cell] : cells) {
        // The 12 is the highest instrument number a cell may name: 12 is read here, while 13 is
        // refused in the next test.
        EXPECT_EQ(ReadCell(Words(text), 12), cell) << text;
    }
}

TEST(SongCells, RefuseWhatIsNoField) {
    // C-8 would come out as 8 x 12 + 1 = 97, the value of key-off. Each field has a fixed width,
    // so v6 and 0F fail. A lower-case effect letter is refused although lower-case parameter
    // digits are read, and a cell that is not empty needs exactly four words.
    const char* const cells[] = {
        "H-4 01 ... ...", "C-8 01 ... ...",     "C-4 13 ... ...", "C-4 00 ... ...",
        "C-4 1x ... ...", "C-4 01 v65 ...",     "C-4 01 d16 ...", "C-4 01 x01 ...",
        "C-4 01 v6 ...",  "C-4 01 ... a0F",     "C-4 01 ... 0G0", "C-4 01 ... 0F",
        "C-4 01 ...",     "C-4 01 ... ... ...",
    };
    for (const char* text : cells) {
        EXPECT_THROW(ReadCell(Words(text), 12), CellError) << text;
    }
}

TEST(SongText, ReadsStatementsRowsAndSamples) {
    const xmbuild::XmModule song = ParseSong(R"(# a comment line
title "Two  voices"   # the title keeps its blanks
tracker "test"
channels 2
tempo 3
bpm 150
order 0 1
order 1
restart 2
instrument 1 "tone" volume 33 square length 4 level 10
instrument 2 "empty"
pattern 0 rows 4
01 | C#4 01 v20 A01 | === .. ... ...
pattern 1 rows 2
00 |                | D-1 01 ... ...
01 | ... .. ... 000 |
)");
    EXPECT_EQ(song.idText, "Extended Module: ");
    EXPECT_EQ(song.name, "Two  voices");
    EXPECT_EQ(song.trackerName, "test");
    EXPECT_EQ(song.channels, 2);
    EXPECT_EQ(song.tempo, 3);
    EXPECT_EQ(song.bpm, 150);
    // A second order statement adds to the first instead of replacing it.
    EXPECT_EQ(song.orders, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(song.restart, 2);

    ASSERT_EQ(song.instruments.size(), 2u);
    EXPECT_EQ(song.instruments[0].name, "tone");
    ASSERT_EQ(song.instruments[0].samples.size(), 1u);
    const xmbuild::XmSample& tone = song.instruments[0].samples[0];
    EXPECT_EQ(tone.volume, 33);
    EXPECT_EQ(tone.pcm8, (std::vector<std::int8_t>{10, 10, -10, -10}));
    // The type equals the loop flag alone, so the 16-bit flag is clear. The loop covers all four
    // bytes, which lets the short wave sound on as a steady tone.
    EXPECT_EQ(tone.type, xmbuild::kXmForwardLoop);
    EXPECT_EQ(tone.loopStart, 0u);
    EXPECT_EQ(tone.loopLength, 4u);
    EXPECT_TRUE(song.instruments[1].samples.empty());

    ASSERT_EQ(song.patterns.size(), 2u);
    const xmbuild::XmPattern& first = song.patterns[0];
    EXPECT_EQ(first.rows, 4);
    ASSERT_EQ(first.cells.size(), 8u);
    for (std::size_t i = 0; i < first.cells.size(); ++i) {
        // Cells are stored row by row, so with two channels row 1 starts at index 2. Volume v20
        // becomes 0x10 + 20 = 0x24. Rows 0, 2 and 3 are not written in the text and must stay
        // blank.
        const XmCell expected = i == 2   ? XmCell{50, 1, 0x24, 10, 0x01}
                                : i == 3 ? XmCell{xmbuild::kXmKeyOff, 0, 0, 0, 0}
                                         : XmCell{};
        EXPECT_EQ(first.cells[i], expected) << "cell " << i;
    }
    EXPECT_EQ(song.patterns[1].At(0, 1), (XmCell{15, 1, 0, 0, 0}));
    // Effect 000 has number 0 and parameter 0, so it reads the same as a blank cell.
    EXPECT_EQ(song.patterns[1].At(1, 0), XmCell{});
}

TEST(SongText, ReportsEachMistakeAtItsLine) {
    const std::string head = "order 0\ninstrument 1 \"i\" square length 4 level 1\n"; // lines 1-2
    const std::string pattern = "pattern 0 rows 4\n";                                 // line 3
    struct Case {
        std::string text;
        int line;
        std::string message; // a part of the message
    };
    const Case cases[] = {
        {head + "speed 6\n", 3, "unknown statement \"speed\""},
        {head + "instrument 3 \"x\"\n", 3, "should be number 2"},
        {head + "instrument 2 \"x\" volume 10\n", 3, "a volume needs a sample"},
        {head + "instrument 2 \"x\" pulse length 4\n", 3, "unknown sample kind \"pulse\""},
        {head + "instrument 2 \"x\" square length 4\n", 3, "\"level\" is missing"},
        {head + "instrument 2 \"x\" square length 4 level 2 width 3\n", 3, "unknown sample"},
        {head + "instrument 2 \"x\" square length 4 length 4 level 2\n", 3, "given twice"},
        {head + "instrument 2 \"x\" square length 4 level 200\n", 3, "level 200 is out of range"},
        {head + "instrument 2 \"x\" noise length 9 level 9 seed 0 decay 9\n", 3, "seed 0"},
        {head + "instrument 2 \"x\" sweep length 9 level 9 from 5000 to 9 glide 9 decay 9\n", 3,
         "from 5000"},
        {head + "instrument 2 x\n", 3, "double quotes"},
        {head + "title \"a title of more than twenty\"\n", 3, "longer than 20"},
        {head + "title \"open\n", 3, "no closing quote"},
        {head + "tempo 32\n", 3, "tempo 32 is outside 1..31"},
        {head + "bpm fast\n", 3, "bpm must be a number"},
        {head + "00 | | | |\n", 3, "a row before the first pattern"},
        {head + "pattern 1 rows 4\n", 3, "should be number 0"},
        {head + "pattern 0 rows 0\n", 3, "rows 0 is outside 1..256"},
        {head + pattern + "04 | | | |\n", 4, "row number 04 is outside 0..3"},
        {head + pattern + "01 | | | |\n01 | | | |\n", 5, "rows go in increasing order"},
        {head + pattern + "00 | | |\n", 4, "a row has 4 cells, this one has 3"},
        {head + pattern + "00 | | | | C-4 02 ... ...\n", 4, "channel 3: instrument 02 is not"},
        {head + pattern + "channels 2\n", 4, "before the first pattern"},
        {head + pattern + "instrument 2 \"late\"\n", 4, "before the patterns"},
        {"order 0 1\n" + pattern, 1, "plays pattern 1, which the song does not have"},
        {head + pattern + "restart 1\n", 4, "restart position is past the end"},
        {head, 2, "no pattern"},
        {pattern, 1, "no order statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A try block is used instead of EXPECT_THROW because the line and the message of the
        // exception are checked too. If ParseSong returns normally, ADD_FAILURE records it and the
        // loop goes on to the next case.
        try {
            ParseSong(c.text);
            ADD_FAILURE() << "no mistake reported";
        } catch (const SongError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace kovax::xmcompose
