/*
 * Checks the wording of the report: how Wrapped breaks a line at 80 columns and how AspectLine
 * names the instruments a loss concerns. The wrap cases compare whole results and then hold each
 * returned line against kLineWidth. The aspect cases expect sorted and grouped instrument numbers,
 * the sum of the notes and the place of the first loss.
 */
#include "report/lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::report {
namespace {

// "  " and words of `widths` letters, one blank between them.
std::string Words(const std::vector<std::size_t>& widths) {
    // This blank and the one before the first word make the indent of two. Words({40, 37}) is 1 +
    // 41 + 38 = 80 columns, Words({76, 2}) is 1 + 77 + 3 = 81.
    std::string line = " ";
    char letter = 'a';
    for (const std::size_t width : widths) {
        line += ' ' + std::string(width, letter++);
    }
    return line;
}

TEST(ReportLines, WrappedAtEightyColumns) {
    // In the case with parentheses "position" alone would still end at column 80 (2 + 60 + 9 + 9),
    // yet it moves down because its number 3 has to stay with it.
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> lines;
    } cases[] = {
        {"80 columns stay one line", Words({40, 37}), {Words({40, 37})}},
        {"81 columns break before the last word",
         Words({76, 2}),
         {Words({76}), "      " + std::string(2, 'b')}},
        {"a word longer than the width goes whole",
         Words({3, 90, 3}),
         {Words({3}), "      " + std::string(90, 'b'), "      ccc"}},
        {"each continuation line is kept to the width too",
         Words({40, 37, 73, 2}),
         {Words({40, 37}), "      " + std::string(73, 'c'), "      dd"}},
        {"no break inside parentheses nor before one",
         "  " + std::string(60, 'x') + " first at position 3 (pattern 7), row 12, channel 1.",
         {"  " + std::string(60, 'x') + " first at",
          "      position 3 (pattern 7), row 12, channel 1."}},
        {"a number keeps its neighbours",
         "  " + std::string(64, 'x') + " rate of 50 Hz: 2 time(s), first",
         {"  " + std::string(64, 'x') + " rate",
          "      of 50 Hz: 2 time(s), first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> got = Wrapped(c.line);
        EXPECT_EQ(got, c.lines);
        for (const std::string& line : got) {
            // The search starts behind the six blanks of a continuation line: a line may be too
            // long only if it has no blank left to break at, like the 90 letters above.
            EXPECT_TRUE(line.size() <= kLineWidth || line.find(' ', 6) == std::string::npos)
                << line;
        }
    }
}

TEST(ReportLines, InstrumentsOfOneKindInOneLine) {
    Loss first;
    first.place = Place(2, 5, 9);
    first.channel = 1;
    const auto uses = [](std::vector<std::uint8_t> numbers) {
        std::vector<InstrumentUses> list;
        for (const std::uint8_t n : numbers) {
            list.push_back(InstrumentUses{n, 2, {}});
        }
        return list;
    };
    const std::string place = "first at position 2 (pattern 5), row 9, channel 1.";
    struct Case {
        std::vector<std::uint8_t> numbers;
        std::string instruments;
    } cases[] = {
        {{4}, "instrument 4"},
        {{4, 5}, "instruments 4 and 5"},        // two in a row are no range
        {{6, 4, 5}, "instruments 4 to 6"},      // three are, in order
        {{1, 3, 4, 5, 9, 10}, "instruments 1, 3 to 5, 9 and 10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AspectLine(InstrumentAspect::Envelope, uses(c.numbers), first),
                  "  volume envelopes ignored (the voice holds its volume): " + c.instruments +
                      ", " + std::to_string(2 * c.numbers.size()) + " note(s), " + place);
    }
    // The pitch line groups the instruments by their offset as shown, the
    // groups in the order of their lowest instrument.
    std::vector<InstrumentUses> pitched = {
        {7, 1, {true, -2.04, false}}, {2, 3, {true, 0.96, true}}, {3, 1, {true, -2.0, false}}};
    // -2.04 and -2.0 both show as 2 down and share a group. Instrument 2 is named first although 7
    // heads the list, and the notes add up to 1 + 3 + 1 = 5.
    EXPECT_EQ(AspectLine(InstrumentAspect::Pitch, pitched, first),
              "  tone voices play another pitch than the tracker: about 1 semitone up for "
              "instrument 2, 2 semitones down for instruments 3 and 7, 5 note(s), " +
                  place);
}

} // namespace
} // namespace kovax::report
