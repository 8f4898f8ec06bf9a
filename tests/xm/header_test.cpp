#include "xm_fixture.h"

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

TEST(ReadSongHeader, TakesTheSongValues) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.name = std::string("Drums") + std::string(15, '\0');
    m.orders.assign(256, 0);
    m.orders[1] = 3;
    m.orders[2] = 2;
    m.orders[255] = 0x7F; // the last byte of the header, at offset 335
    m.songLength = 3;
    m.restart = 1;
    m.tempo = 5;
    m.bpm = 150;
    m.patternCountField = 7;
    m.instrumentCountField = 40;
    std::optional<SongInfo> s = t.ReadHeader(BuildXm(m));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->headerSize, 276u);
    EXPECT_EQ(s->moduleName, std::string("Drums") + std::string(15, '\0'));
    EXPECT_EQ(s->songLength, 3);
    EXPECT_EQ(s->restartPosition, 1);
    EXPECT_EQ(s->channelCount, 4);
    EXPECT_EQ(s->patternCount, 7);
    EXPECT_EQ(s->instrumentCount, 40); // the driver, not the reader, limits it
    EXPECT_EQ(s->tempo, 5);
    EXPECT_EQ(s->bpm, 150);
    EXPECT_EQ(s->orderTable[0], 0);
    EXPECT_EQ(s->orderTable[1], 3);
    EXPECT_EQ(s->orderTable[2], 2);
    EXPECT_EQ(s->orderTable[3], 0);
    EXPECT_EQ(s->orderTable[255], 0x7F);
}

TEST(ReadSongHeader, KeepsTheTwentyNameBytesAsStored) {
    XmReader t;
    XmModule m = OnePatternModule();
    // Lower case and bytes above 7Fh are not touched; a full name has no padding.
    const std::string full = "loop \xe9t\xe4 mix 123456z";
    ASSERT_EQ(full.size(), 20u);
    m.name = full;
    std::optional<SongInfo> s = t.ReadHeader(BuildXm(m));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->moduleName, full);

    m.name = "a";
    s = t.ReadHeader(BuildXm(m));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->moduleName, "a" + std::string(19, '\0'));
}

TEST(ReadSongHeader, TheIdentificationTextIsComparedWithoutLetterCase) {
    for (const char* id :
         {"Extended module: ", "EXTENDED MODULE: ", "extended module: ", "eXTENDED mODULE: "}) {
        XmReader t;
        XmModule m = OnePatternModule();
        m.idText = id;
        EXPECT_TRUE(t.ReadHeader(BuildXm(m))) << id;
    }
}

TEST(ReadSongHeader, AnotherIdentificationTextIsNoXmFile) {
    // Only "a" to "z" count as the same letter in another case: a blank or a
    // colon with bit 5 cleared (00h, 1Ah) is another byte.
    const std::string refused[] = {
        "Extended module:\t",   std::string("Extended module:\0", 17),
        "Extended module\x1a ", "Extended nodule: ",
        " Extended module:",    std::string(17, 'x'),
    };
    for (const std::string& id : refused) {
        XmReader t;
        XmModule m = OnePatternModule();
        m.idText = id;
        std::vector<std::uint8_t> bytes = BuildXm(m);
        EXPECT_FALSE(t.ReadHeader(bytes)) << id;
        // It is noticed from the first 17 bytes alone: nothing beyond is read.
        bytes.resize(17);
        EXPECT_FALSE(t.ReadHeader(bytes)) << id;
    }
}

TEST(ReadSongHeader, AFileThatEndsBeforeTheOrderTableEndsIsAReadFailure) {
    XmReader t;
    std::vector<std::uint8_t> bytes = BuildXm(OnePatternModule());
    for (std::size_t size : {0, 16, 17, 36, 40, 64, 335}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> cut(bytes.begin(),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ReadFailure failure = ReadFailureOf([&] { t.ReadHeader(cut); });
        EXPECT_EQ(failure.code, 100);
        EXPECT_EQ(failure.text, kReadPastEnd);
    }
    // The header ends with the order table at 336: that much is enough.
    bytes.resize(336);
    EXPECT_TRUE(t.ReadHeader(bytes));
}

} // namespace
} // namespace kovax::xm::test
