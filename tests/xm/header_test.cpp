#include "xm_fixture.h"

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

TEST(ReadXmHeader, TakesTheSongValues) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.name = std::string("Drums") + std::string(15, '\0');
    m.orders = {0, 3, 2};
    m.restart = 1;
    m.tempo = 5;
    m.bpm = 150;
    m.patternCountField = 7;
    m.instrumentCountField = 40;
    std::vector<std::uint8_t> bytes = BuildXm(m);
    bytes[60] = 10; // a header size other than 276 changes nothing
    t.Write(bytes);
    ASSERT_TRUE(ReadXmHeader(*t, t.file));
    const SongInfo& s = t->module.song;
    EXPECT_EQ(s.moduleName, std::string("Drums") + std::string(15, '\0'));
    EXPECT_EQ(s.moduleName.size(), 20u);
    EXPECT_EQ(s.songLength, 3);
    EXPECT_EQ(s.restartPosition, 1);
    EXPECT_EQ(s.channelCount, 4);
    EXPECT_EQ(s.patternCount, 7);
    EXPECT_EQ(s.instrumentCount, 40); // the driver, not the reader, limits it
    EXPECT_EQ(s.tempo, 5);
    EXPECT_EQ(s.bpm, 150);
    EXPECT_EQ(s.orderTable[1], 3);
    EXPECT_EQ(s.orderTable[2], 2);
    EXPECT_EQ(s.orderTable[3], 0);
}

TEST(ReadXmHeader, AnotherIdentificationTextLeavesTheSongAlone) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.idText = "Extended module:\t";
    t.Write(m);
    t->module.song.tempo = 99;
    EXPECT_FALSE(ReadXmHeader(*t, t.file));
    EXPECT_EQ(t->module.song.tempo, 99);
}

TEST(ReadXmHeader, ShortFilesAreReadFailures) {
    XmRun t;
    std::vector<std::uint8_t> bytes = BuildXm(OnePatternModule());
    for (std::size_t size : {0, 16, 17, 40, 335}) {
        t.Write({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)});
        EXPECT_EQ(IoErrorCode([&] { ReadXmHeader(*t, t.file); }), 100) << size;
    }
    // A wrong identification text is noticed from the first 17 bytes alone.
    std::vector<std::uint8_t> other(17, 'x');
    t.Write(other);
    EXPECT_FALSE(ReadXmHeader(*t, t.file));
}

} // namespace
} // namespace kovax::xm::test
