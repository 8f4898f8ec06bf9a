// Modules as trackers really save them: song headers of the size the file
// states, pattern headers longer than nine bytes, order lists that name a
// pattern the file lacks, and names holding control bytes.
#include "kovax_runner.h"

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// A song of three positions over two small patterns, with notes in every
// pattern so that a misplaced pattern or order entry changes the frames.
XmModule ThreePositions() {
    XmModule m = SmallModule();
    m.tempo = 2;
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.patterns = {EmptyPattern(4), EmptyPattern(6)};
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0x40, 0, 0});
    m.patterns[0].Set(2, 1, XmCell{37, 0, 0x30, 3, 0x10});
    m.patterns[1].Set(0, 2, XmCell{61, 1, 0, 4, 0x46});
    m.patterns[1].Set(5, 0, XmCell{52, 0, 0, 0, 0x37});
    return m;
}

struct Converted {
    CommandResult r;
    std::vector<std::uint8_t> ym; // the unpacked YM5 file, empty when none was written
};

Converted Convert(const std::vector<std::uint8_t>& module) {
    Kovax k;
    k.WithoutArchiver();
    k.Write("song.xm", module);
    Converted c{k.Run({"song.xm", "out.ym"}), {}};
    if (k.Exists("out.ym")) {
        c.ym = k.Read("out.ym");
    }
    return c;
}

std::uint32_t Be32At(const std::vector<std::uint8_t>& ym, std::size_t at) {
    return std::uint32_t{ym.at(at)} << 24 | std::uint32_t{ym.at(at + 1)} << 16 |
           std::uint32_t{ym.at(at + 2)} << 8 | ym.at(at + 3);
}

std::uint32_t FrameCount(const std::vector<std::uint8_t>& ym) {
    return Be32At(ym, 12);
}
std::uint32_t LoopFrame(const std::vector<std::uint8_t>& ym) {
    return Be32At(ym, 28);
}

TEST(RealModules, TrimmedSongHeadersGiveTheSameYmFile) {
    const Converted full = Convert(BuildXm(ThreePositions()));
    ASSERT_EQ(full.r.exitCode, 0) << full.r.out;
    ASSERT_EQ(FrameCount(full.ym), (4u + 6 + 4) * 2);

    // OpenMPT writes 20 + the song length: the patterns follow the three orders at 83.
    XmModule trimmed = ThreePositions();
    trimmed.headerSize = 20 + 3;
    std::vector<std::uint8_t> bytes = BuildXm(trimmed);
    ASSERT_LT(bytes.size(), BuildXm(ThreePositions()).size());
    const Converted cut = Convert(bytes);
    EXPECT_EQ(cut.r.out, full.r.out);
    EXPECT_EQ(cut.r.exitCode, 0);
    EXPECT_EQ(cut.ym, full.ym);

    // A larger header pads the song header; the patterns still begin at 60 + its size.
    XmModule padded = ThreePositions();
    padded.headerSize = 300;
    EXPECT_EQ(Convert(BuildXm(padded)).ym, full.ym);
}

TEST(RealModules, AFileShorterThanTheFullHeaderConvertsWhenItHoldsWhatItsSizesSay) {
    XmModule m;
    m.orders = {0};
    m.headerSize = 21;
    m.patterns = {EmptyPattern(1)};
    m.patterns[0].rawData = std::vector<std::uint8_t>{}; // an empty pattern, no data stored
    m.patterns[0].rowsField = 1;
    const std::vector<std::uint8_t> bytes = BuildXm(m);
    ASSERT_LT(bytes.size(), 336u);
    const Converted c = Convert(bytes);
    EXPECT_EQ(c.r.exitCode, 0) << c.r.out;
    EXPECT_EQ(FrameCount(c.ym), 6u);
}

TEST(RealModules, OrderEntriesBeyondTheHeaderAreZero) {
    // Three positions, but the header holds the first order entry only.
    XmModule m = ThreePositions();
    m.orders = {1, 1, 1};
    m.headerSize = 20 + 1;
    const Converted c = Convert(BuildXm(m));
    ASSERT_EQ(c.r.exitCode, 0) << c.r.out;
    EXPECT_EQ(FrameCount(c.ym), (6u + 4 + 4) * 2); // patterns 1, 0, 0
}

TEST(RealModules, HeaderSizesBelowTwentyAreRaisedToTwenty) {
    XmModule m = ThreePositions();
    m.orders = {};
    m.songLength = 1; // no order entry in the header: position 0 plays pattern 0
    m.headerSize = 20;
    std::vector<std::uint8_t> bytes = BuildXm(m);
    const Converted twenty = Convert(bytes);
    ASSERT_EQ(twenty.r.exitCode, 0) << twenty.r.out;
    EXPECT_EQ(FrameCount(twenty.ym), 4u * 2);
    for (std::uint8_t size : {0, 19}) {
        bytes[60] = size;
        const Converted raised = Convert(bytes);
        EXPECT_EQ(raised.r.out, twenty.r.out) << int{size};
        EXPECT_EQ(raised.ym, twenty.ym) << int{size};
    }
}

TEST(RealModules, SizesThatPointPastTheEndAreAnInputThatEndsEarly) {
    XmModule song = ThreePositions();
    song.headerSize = 276;
    std::vector<std::uint8_t> header = BuildXm(song);
    header[62] = 0x10; // a header size of 1 MB and more
    XmModule pattern = ThreePositions();
    pattern.patterns[1].headerLengthField = 9;
    XmLayout layout;
    std::vector<std::uint8_t> patternBytes = BuildXm(pattern, &layout);
    patternBytes[layout.patternHeader[1] + 2] = 0x01; // a header length of 64 KB
    for (const auto& bytes : {header, patternBytes}) {
        const Converted c = Convert(bytes);
        EXPECT_EQ(c.r.out, Lines({kBanner, kGoOn, kNoArchiver,
                                  "  *** I/O error #100: read past the end of song.xm"}));
        EXPECT_EQ(c.r.exitCode, 100);
        EXPECT_TRUE(c.ym.empty());
    }
}

TEST(RealModules, PatternHeaderLengthsAreFollowed) {
    const Converted nine = Convert(BuildXm(ThreePositions()));
    ASSERT_EQ(nine.r.exitCode, 0) << nine.r.out;
    struct Case {
        std::uint32_t length; // the stored field; the builder pads a longer header with zeros
        const char* what;
    } cases[] = {
        {10, "one byte more: the data begin at 10"},
        {64, "a long header"},
        {5, "shorter than nine: read as nine"},
        {0, "zero: read as nine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = ThreePositions();
        for (XmPattern& p : m.patterns) {
            p.headerLengthField = c.length;
        }
        const Converted got = Convert(BuildXm(m));
        EXPECT_EQ(got.r.out, nine.r.out);
        EXPECT_EQ(got.ym, nine.ym);
    }
}

TEST(RealModules, MissingAndEmptyPatternsPlaySixtyFourEmptyRows) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> orders;
        bool storeEmptyPattern; // pattern 1 stored with a row count of 0
        std::uint32_t frames;   // at tempo 2
        std::uint32_t loopFrame;
    } cases[] = {
        {"an order entry beyond the pattern count", {0, 7, 0}, false, (4 + 64 + 4) * 2, 4 * 2},
        {"the last pattern number the file holds is not missing",
         {0, 1, 0},
         false,
         (4 + 6 + 4) * 2,
         4 * 2},
        {"one beyond it is", {0, 2, 0}, false, (4 + 64 + 4) * 2, 4 * 2},
        {"a pattern stored with 0 rows", {0, 1, 0}, true, (4 + 64 + 4) * 2, 4 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = ThreePositions();
        m.orders = c.orders;
        if (c.storeEmptyPattern) {
            m.patterns[1].rowsField = 0;
            m.patterns[1].rawData = std::vector<std::uint8_t>{};
        }
        const Converted got = Convert(BuildXm(m));
        ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
        EXPECT_EQ(FrameCount(got.ym), c.frames);
        EXPECT_EQ(LoopFrame(got.ym), c.loopFrame);
    }
}

TEST(RealModules, AnEmptyPatternHoldsNoCellsOfAnotherPattern) {
    // Pattern 0 holds a note on its last row; position 1 names a pattern the
    // file lacks. The note holds through all 64 empty rows: nothing replays it
    // or changes its period.
    XmModule m = SmallModule();
    m.tempo = 1;
    m.orders = {0, 3};
    m.patterns = {EmptyPattern(2)};
    m.patterns[0].Set(1, 0, XmCell{49, 0, 0x50, 0, 0});
    const Converted got = Convert(BuildXm(m));
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    const std::uint32_t frames = FrameCount(got.ym);
    ASSERT_EQ(frames, 2u + 64);
    const std::size_t registers = got.ym.size() - 4 - 16 * frames; // R0 of every frame from here
    for (std::uint32_t n = 1; n < frames; ++n) {
        EXPECT_EQ(got.ym[registers + n], 225) << "frame " << n; // period of note 49
        EXPECT_EQ(got.ym[registers + 8 * frames + n], 15) << "frame " << n;
    }
}

TEST(RealModules, NamesShowControlBytesAsBlanksAndTheYmFileKeepsThem) {
    XmModule m = SmallModule();
    m.name = "A\x1b[2JB\x7f\x01";
    m.instruments[0].name = "Kick\x1b]0;owned\x07\x09~";
    const Converted got = Convert(BuildXm(m));
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    EXPECT_EQ(got.r.out, Lines({kBanner, kGoOn, kNoArchiver, "#   :1",
                                "name:Kick ]0;owned  ~" + std::string(6, ' '), " Converting...",
                                " Saving..."}));
    // The title is the module name up to its first zero byte, control bytes and all.
    const std::string title(got.ym.begin() + 34, got.ym.begin() + 34 + 8);
    EXPECT_EQ(title, "A\x1b[2JB\x7f\x01");
    EXPECT_EQ(got.ym[34 + 8], 0);
}

} // namespace
} // namespace kovax::test
