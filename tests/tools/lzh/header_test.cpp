/*
 * Pins down how the member header code writes level 0 and reads levels 0 to 2, from exact bytes
 * through to each kind of refusal. The writer is held against a literal byte array and then read
 * back, while the reading tests take members assembled by the separate fixture builders, so a
 * mistake shared by writer and reader cannot hide. The failure tests start from a valid member and
 * change a few bytes, correcting the checksum where it would otherwise mask the fault under test.
 * The last tests cover HeaderLength(), which a caller uses to grow its buffer before it calls
 * ReadHeader().
 */
#include "lzh/lzh.h"
#include "tools/lzh/lha_fixtures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;

// Gives nullopt both for a header that parses and for the end of the archive, since ReadHeader()
// throws for neither; only a thrown LzhError yields a kind.
std::optional<ErrorKind> KindOfHeader(const Bytes& bytes) {
    return test::ErrorOf([&] { ReadHeader(bytes); });
}

// The bytes within each multi-byte number differ, so a swapped byte order or exchanged fields
// would show in the comparisons.
Level0Fields SongFields() {
    Level0Fields fields;
    fields.methodId = "-lh5-";
    fields.packedSize = 0x1234;
    fields.originalSize = 0x56789A;
    fields.stamp = {0x9A5B, 0x5A96};
    fields.name = "SONG.YM";
    fields.crc = 0xBEEF;
    return fields;
}

TEST(Level0Header, IsTheGenericFormByteForByte) {
    const Bytes expected{
        0x1D, 0xD5,                                        // size 22 + 7, checksum
        '-',  'l',  'h',  '5',  '-',                       // method
        0x34, 0x12, 0x00, 0x00,                            // packed size
        0x9A, 0x78, 0x56, 0x00,                            // original size
        0x5B, 0x9A, 0x96, 0x5A,                            // DOS time, DOS date
        0x20, 0x00, 0x07,                                  // attribute, level, name length
        'S',  'O',  'N',  'G',  '.', 'Y', 'M', 0xEF, 0xBE, // CRC-16; no extended area follows
    };
    // The size byte leaves out itself and the checksum: 29 here, for an array of 31 bytes. The
    // checksum is the low byte of the sum of those 29, 0x8D5, hence 0xD5.
    EXPECT_EQ(WriteLevel0Header(SongFields()), expected);
}

TEST(Level0Header, ReadsBackWhatIsWritten) {
    const Bytes bytes = WriteLevel0Header(SongFields());
    const std::optional<MemberHeader> header = ReadHeader(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->level, 0);
    EXPECT_EQ(header->methodId, "-lh5-");
    EXPECT_EQ(header->packedSize, 0x1234u);
    EXPECT_EQ(header->originalSize, 0x56789Au);
    EXPECT_EQ(header->dosStamp.time, 0x9A5B);
    EXPECT_EQ(header->dosStamp.date, 0x5A96);
    EXPECT_EQ(header->attribute, 0x20);
    EXPECT_EQ(header->name, "SONG.YM");
    EXPECT_EQ(header->crc, 0xBEEF);
    // With no extended area there is no OS byte to read, so the id stays 0.
    EXPECT_EQ(header->osId, 0);
    EXPECT_EQ(header->headerLength, bytes.size());
}

// The fixed fields take 22 bytes after the first two, so a name of 234 makes 256, one more than
// the size byte can hold. Path separators of both styles are refused, as are an empty name and a
// method of four characters.
TEST(Level0Header, RefusesNamesAndMethodsItCannotWrite) {
    struct Case {
        std::string name;
        std::string method;
    } refused[] = {
        {"", "-lh5-"},
        {std::string(234, 'a'), "-lh5-"},
        {"dir/SONG.YM", "-lh5-"},
        {"DIR\\SONG.YM", "-lh5-"},
        {"SONG.YM", "-lh5"},
    };
    for (const Case& c : refused) {
        Level0Fields fields = SongFields();
        fields.name = c.name;
        fields.methodId = c.method;
        try {
            WriteLevel0Header(fields);
            ADD_FAILURE() << "accepted name of " << c.name.size() << " bytes, method " << c.method;
        } catch (const LzhError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::BadMember);
        }
    }
    // The longest name still fits the one-byte header size.
    Level0Fields longest = SongFields();
    const std::string name(233, 'n');
    longest.name = name;
    EXPECT_EQ(WriteLevel0Header(longest)[0], 255);
}

// Both levels keep the directory in an extended header, and the reader has to join it to the file
// name with '/'.
TEST(MemberHeaders, ReadsLevels1And2WithTheirDirectories) {
    test::HandMember hand = test::StoredMember("file.txt", Bytes{'h', 'i'});
    hand.directory = "dir/sub";
    for (const Bytes& bytes : {test::Level1Member(hand), test::Level2Member(hand)}) {
        const std::optional<MemberHeader> header = ReadHeader(bytes);
        ASSERT_TRUE(header);
        SCOPED_TRACE("level " + std::to_string(header->level));
        EXPECT_EQ(header->name, "dir/sub/file.txt");
        EXPECT_EQ(header->packedSize, 2u); // level 1: the extended headers are not data
        EXPECT_EQ(header->originalSize, 2u);
        EXPECT_EQ(header->crc, hand.crc);
        EXPECT_EQ(header->headerLength, bytes.size() - 2);
        EXPECT_EQ(header->osId, 'U');
    }
    // Only level 2 is checked for this, because the level-1 builder writes DOS time and date
    // instead.
    EXPECT_EQ(ReadHeader(test::Level2Member(hand))->unixTime, hand.unixTime);
}

TEST(MemberHeaders, SkipsTheExtendedAreaOfALevel0Header) {
    test::HandMember hand = test::StoredMember("a.bin", Bytes{1, 2, 3});
    // A UNIX extension: OS 'U', time stamp, mode, user, group.
    hand.level0Extension = {'U', 0x00, 0x5E, 0x74, 0x67, 0xA4, 0x81, 0xE8, 0x03, 0xE8, 0x03};
    const Bytes bytes = test::Level0Member(hand);
    const std::optional<MemberHeader> header = ReadHeader(bytes);
    ASSERT_TRUE(header);
    // The extension counts as header, so only the three content bytes lie beyond headerLength.
    EXPECT_EQ(header->headerLength, bytes.size() - 3);
    EXPECT_EQ(header->osId, 'U');
    EXPECT_EQ(header->unixTime, 0x67745E00);
}

TEST(MemberHeaders, EndOfArchiveIsNoBytesOrAZeroByte) {
    EXPECT_FALSE(ReadHeader(Bytes{}));
    // The bytes after the zero are not a valid header, which shows that nothing past the end mark
    // is examined.
    EXPECT_FALSE(ReadHeader(Bytes{0, 0x55, 0x55}));
}

TEST(MemberHeaders, Levels3AndUnknownAreRefusedByName) {
    Bytes bytes = test::Level0Member(test::StoredMember("a", Bytes{}));
    for (std::uint8_t level : {3, 9}) {
        // The checksum is not corrected for the new level, so the reader has to look at the level
        // before the checksum; otherwise the kind would be Damaged.
        bytes[20] = level;
        try {
            ReadHeader(bytes);
            ADD_FAILURE() << "level " << int{level} << " accepted";
        } catch (const LzhError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::UnsupportedLevel);
            // The message must contain the level number, so that a user can tell which format was
            // met.
            EXPECT_NE(std::string(error.what()).find(std::to_string(level)), std::string::npos);
        }
    }
}

// Lengths start at 1, because no bytes at all mean the end of the archive and not an error. They
// stop short of headerLength, since missing packed data is not a fault of the header. A cut must
// also be noticed before any checksum or CRC is judged, or the kind would differ.
TEST(MemberHeaders, EveryTruncatedHeaderFailsAsTruncated) {
    test::HandMember hand = test::StoredMember("file.txt", Bytes{'x'});
    hand.directory = "d";
    for (const Bytes& whole :
         {test::Level0Member(hand), test::Level1Member(hand), test::Level2Member(hand)}) {
        const std::size_t headerLength = ReadHeader(whole)->headerLength;
        for (std::size_t length = 1; length < headerLength; ++length) {
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(KindOfHeader(prefix), ErrorKind::Truncated)
                << "level " << int{whole[20]} << ", " << length << " bytes";
        }
    }
}

TEST(MemberHeaders, DamagedFieldsAreDamaged) {
    test::HandMember hand = test::StoredMember("file.txt", Bytes{'x'});
    hand.directory = "d";

    Bytes checksum = test::Level0Member(hand);
    checksum[1] ^= 0x01;
    EXPECT_EQ(KindOfHeader(checksum), ErrorKind::Damaged);

    Bytes headerCrc = test::Level2Member(hand);
    // Byte 27 is the low half of the header CRC: 26 bytes of base fields and the type byte of the
    // first extended header come before it.
    headerCrc[27] ^= 0x01;
    EXPECT_EQ(KindOfHeader(headerCrc), ErrorKind::Damaged);

    // Level 1: the size of the first extended header says 2, less than its own fields.
    Bytes tinyExtension = test::Level1Member(hand);
    const std::size_t next = tinyExtension[0]; // offset of the first extension's size
    tinyExtension[next] = 2;
    // The extension really has 5 bytes: its type, 'd', 0xFF and the two-byte size of the next one.
    // Going from 5 to 2 lowers the byte sum by 3, and without this the checksum would fail first.
    tinyExtension[1] = static_cast<std::uint8_t>(tinyExtension[1] - 3); // keep the checksum right
    EXPECT_EQ(KindOfHeader(tinyExtension), ErrorKind::Damaged);

    // Level 1: extended headers larger than the skip size that includes them.
    Bytes overlong = test::Level1Member(hand);
    // Byte 7 is the low byte of the skip size, which is 6 here: 5 bytes of extension and 1 of
    // data. Setting it to 1 leaves less room than the extension needs, and the checksum drops by
    // the same 5.
    const std::uint8_t skipSize = overlong[7];
    overlong[7] = 1;
    overlong[1] = static_cast<std::uint8_t>(overlong[1] - (skipSize - 1));
    EXPECT_EQ(KindOfHeader(overlong), ErrorKind::Damaged);
}

// A reader that reads a header piece by piece asks HeaderLength() how many
// bytes it needs, until the answer is what it has.
TEST(MemberHeaders, HeaderLengthTellsHowManyBytesTheHeaderHas) {
    test::HandMember hand = test::StoredMember("file.txt", Bytes{'x'});
    hand.directory = "dir";
    for (const Bytes& member :
         {test::Level0Member(hand), test::Level1Member(hand), test::Level2Member(hand)}) {
        SCOPED_TRACE("level " + std::to_string(member[20]));
        const std::size_t length = ReadHeader(member)->headerLength;
        std::size_t have = 1; // a reader starts with the first byte
        int rounds = 0;
        for (std::size_t wanted = HeaderLength(std::span<const std::uint8_t>(member).first(have));
             wanted > have; ++rounds) {
            // The member carries one packed byte behind its header, so asking for more than the
            // member holds would be a wrong answer. The check also keeps first() within the span.
            ASSERT_LE(wanted, member.size());
            have = wanted;
            wanted = HeaderLength(std::span<const std::uint8_t>(member).first(have));
        }
        EXPECT_EQ(have, length);
        // Bounds the work of a piecewise reader: a few jumps, not one more byte at a time.
        EXPECT_LE(rounds, 4);
    }
}

// The end byte is complete at one byte, and an empty input asks for nothing. For an unknown level
// the answer equals the bytes at hand, so a growing loop stops there and ReadHeader() gets to
// report the level.
TEST(MemberHeaders, HeaderLengthOfTheEndByteAndOfUnknownLevels) {
    EXPECT_EQ(HeaderLength(Bytes{kEndOfArchive}), 1u);
    EXPECT_EQ(HeaderLength(Bytes{}), 0u);
    Bytes bytes = test::Level0Member(test::StoredMember("a", Bytes{}));
    bytes[20] = 7;
    EXPECT_EQ(HeaderLength(bytes), bytes.size());
    EXPECT_EQ(KindOfHeader(bytes), ErrorKind::UnsupportedLevel);
}

// A level-1 header whose extended headers chain on past kMaxHeaderLength is
// refused before its bytes are all asked for.
TEST(MemberHeaders, AnEndlessChainOfExtendedHeadersIsDamaged) {
    test::HandMember hand = test::StoredMember("a", Bytes{});
    Bytes member = test::Level1Member(hand);
    // The size byte leaves out the first two bytes, so this is where the base header ends: 28 for
    // a one-letter name. Its last two bytes hold the size of the first extended header.
    const std::size_t base = 2u + member[0];
    // The first extended header claims 65,535 bytes, and so does every next one.
    member[base - 2] = 0xFF;
    member[base - 1] = 0xFF;
    std::size_t at = base;
    std::size_t wanted = 0;
    std::optional<ErrorKind> error;
    while (!error) {
        error = test::ErrorOf([&] { wanted = HeaderLength(member); });
        if (!error) {
            // Each round must ask for more than it was given, or the loop would never end.
            ASSERT_GT(wanted, member.size());
            member.resize(wanted, 0);
            // The last two bytes of the extension just added are the size of the next one, so the
            // chain is prolonged by another 65,535 bytes.
            member[wanted - 2] = 0xFF;
            member[wanted - 1] = 0xFF;
            at = wanted;
        }
    }
    EXPECT_EQ(error, ErrorKind::Damaged);
    // `at` is the last length that was accepted. Together the two checks say that the refusal came
    // at the first link to pass the limit, neither earlier nor later.
    EXPECT_LE(at, kMaxHeaderLength);
    EXPECT_GT(at + 65535, kMaxHeaderLength);
}

} // namespace
} // namespace kovax::lzh
