/*
 * Checks reading, unpacking and writing of LZH archives held in memory. Archives come from the
 * hand-building fixtures or from PackMember(), are split into members by ReadArchive() or
 * ArchiveReader, and are then expanded one at a time by UnpackMember(). The tests pin down which
 * step reports an error: the walk rejects bytes that are no header and packed data that are cut
 * short, while a wrong CRC, an unsupported method or an overstated size shows only on unpacking.
 * Some tests patch header bytes in place and so rely on the level 0 layout.
 */
#include "lzh/archive.h"
#include "tools/lzh/lha_fixtures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;
using test::Concat;
using test::ErrorOf;

TEST(Archive, WalksMembersOfAllLevelsAndUnpacksThem) {
    const Bytes song = test::RegisterLikeData(300, 4);
    const Bytes first = PackMember("SONG.YM", DosStamp{0, 0x5A21}, song);
    test::HandMember notes = test::StoredMember("notes.txt", Bytes{'o', 'k'});
    notes.directory = "docs";
    const Bytes second = test::Level1Member(notes);
    // A member without data still counts as one, and unpacks to nothing.
    const Bytes third = test::Level2Member(test::StoredMember("empty", Bytes{}));
    // Bytes after the end byte are not members.
    const Bytes archive = Concat({first, second, third, Bytes{kEndOfArchive, 0x21, 0x55}});

    const std::vector<ArchiveMember> members = ReadArchive(archive);
    // An assertion, not an expectation, because the lines below index the vector.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].offset, 0u);
    EXPECT_EQ(members[1].offset, first.size());
    EXPECT_EQ(members[2].offset, first.size() + second.size());
    EXPECT_EQ(Bytes(members[1].raw.begin(), members[1].raw.end()), second);
    EXPECT_EQ(members[0].header.name, "SONG.YM");
    EXPECT_EQ(members[1].header.name, "docs/notes.txt");
    EXPECT_EQ(members[2].header.name, "empty");
    EXPECT_EQ(UnpackMember(members[0]), song);
    EXPECT_EQ(UnpackMember(members[1]), (Bytes{'o', 'k'}));
    EXPECT_TRUE(UnpackMember(members[2]).empty());
}

// Whether the walk saw the end byte, after each way an archive can end.
TEST(ArchiveReader, TellsWhetherTheEndByteWasThere) {
    const Bytes member = test::Level0Member(test::StoredMember("a", Bytes{1}));
    struct Case {
        const char* what;
        Bytes archive;
        std::size_t members;
        bool endMarker;
    } cases[] = {
        {"member and end byte", Concat({member, Bytes{kEndOfArchive}}), 1, true},
        {"end byte alone", Bytes{kEndOfArchive}, 0, true},
        {"cut after the member", member, 1, false},
        {"cut after two members", Concat({member, member}), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource source(c.archive);
        ArchiveReader reader(source);
        std::size_t members = 0;
        // Next() gives false both at the end byte and where the bytes stop between two members, so
        // only EndMarkerSeen() tells the two endings apart.
        while (reader.Next()) {
            ++members;
        }
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(reader.EndMarkerSeen(), c.endMarker);
    }
}

TEST(ArchiveReader, BytesThatDoNotBeginWithAHeaderAreNoArchive) {
    Bytes text(40, 'x');
    Bytes almost = test::Level0Member(test::StoredMember("a", Bytes{1}));
    // Level 0 puts the size at byte 0, the checksum at 1 and the method at 2 to 6, so this
    // overwrites the closing dash. The checksum is now stale too, but the expected error is still
    // NotAnArchive.
    almost[6] = 'x'; // the method identifier "-lh0x"
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no bytes", {}},
        {"text", text},
        {"six bytes", Bytes{0x1A, 0, '-', 'l', 'h', '0'}},
        {"a method without its closing dash", almost},
    };
    for (const Case& c : cases) {
        MemorySource source(c.bytes);
        ArchiveReader reader(source);
        EXPECT_EQ(ErrorOf([&] { reader.Next(); }), ErrorKind::NotAnArchive) << c.what;
    }
}

TEST(Archive, PackedDataPastTheEndIsTruncated) {
    Bytes member = test::Level0Member(test::StoredMember("a", Bytes{1, 2, 3}));
    // The header still states 3 packed bytes and 2 are left; ReadArchive() itself must notice,
    // before anything is unpacked.
    member.pop_back();
    EXPECT_EQ(ErrorOf([&] { ReadArchive(member); }), ErrorKind::Truncated);
}

TEST(Archive, UnpackingChecksTheCrcAndTheMethodAndNamesTheMember) {
    Bytes archive = test::Level0Member(test::StoredMember("a", Bytes{1, 2, 3}));
    // The fixture adds no end byte, so the last byte is the last of the data: 3 becomes 0xFC. The
    // header checksum does not cover it, so the walk succeeds and the CRC check fails.
    archive.back() ^= 0xFF;
    try {
        UnpackMember(ReadArchive(archive)[0]);
        ADD_FAILURE() << "a damaged member unpacked";
    } catch (const LzhError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CrcMismatch);
        EXPECT_EQ(std::string(error.what()), "a: CRC error");
    }

    // The name holds an escape character, which the message must show as '?' so that it cannot
    // control a terminal.
    test::HandMember hand = test::StoredMember("b\x1b[1m", Bytes{1, 2, 3});
    hand.method = "-lzs-";
    const Bytes other = test::Level0Member(hand);
    try {
        UnpackMember(ReadArchive(other)[0]);
        ADD_FAILURE() << "-lzs- unpacked";
    } catch (const LzhError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::UnsupportedMethod);
        EXPECT_EQ(std::string(error.what()), "b?[1m: unsupported method -lzs-");
    }
}

// A member that states far more bytes than its packed data hold fails as soon
// as the data run out, whatever it states.
TEST(Archive, AMemberStatingMoreThanItsDataHoldFailsWhenTheyRunOut) {
    const Bytes data = test::RegisterLikeData(100, 2);
    Bytes member = PackMember("A.BIN", DosStamp{}, data);
    for (std::uint32_t stated : {static_cast<std::uint32_t>(data.size() + 1), 0xFFFFFFFFu}) {
        // The original size is stored at bytes 11 to 14, lowest byte first. The packed size before
        // it stays as it was, so the walk still finds one whole member.
        member[11] = static_cast<std::uint8_t>(stated);
        member[12] = static_cast<std::uint8_t>(stated >> 8);
        member[13] = static_cast<std::uint8_t>(stated >> 16);
        member[14] = static_cast<std::uint8_t>(stated >> 24);
        // The header checksum covers the size.
        unsigned sum = 0;
        // Byte 0 counts the header without its first two bytes. For "A.BIN" it is 22 + 5 = 27, so
        // bytes 2 to 28 are summed, and the cast below keeps the low 8 bits.
        for (std::size_t i = 2; i < 2u + member[0]; ++i) {
            sum += member[i];
        }
        member[1] = static_cast<std::uint8_t>(sum);
        const std::vector<ArchiveMember> members = ReadArchive(member);
        ASSERT_EQ(members.size(), 1u);
        // The walk takes the stated size as it is; only unpacking can disprove it.
        EXPECT_EQ(members[0].header.originalSize, stated);
        EXPECT_EQ(ErrorOf([&] { UnpackMember(members[0]); }), ErrorKind::Truncated) << stated;
    }
}

TEST(Archive, PackMemberAlwaysWritesLh5) {
    // Random bytes come out larger than they are, and are still -lh5-.
    for (const Bytes& data : {test::RandomBytes(2000, 8), Bytes{}, Bytes{7}}) {
        const Bytes member = PackMember("X.BIN", DosStamp{}, data);
        const std::vector<ArchiveMember> members = ReadArchive(member);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].header.methodId, "-lh5-");
        EXPECT_EQ(members[0].header.originalSize, data.size());
        EXPECT_EQ(members[0].header.crc, test::ReferenceCrc16(data));
        // 24 bytes of fixed fields, counting the size and checksum bytes, and the 5 characters of
        // "X.BIN".
        EXPECT_EQ(members[0].header.headerLength, 24u + 5u);
        EXPECT_EQ(UnpackMember(members[0]), data);
    }
}

// The packer counts what the header needs while the bytes stream through it;
// the member it gives is the one PackMember() writes in one go.
TEST(MemberPacker, StreamsTheSameMemberAsPackMember) {
    const Bytes data = test::RegisterLikeData(20000, 3);
    VectorSink packed;
    MemberPacker packer(packed);
    for (std::size_t at = 0; at < data.size(); at += 10007) {
        // The last piece is shorter, so its length is capped at what remains.
        packer.Write(std::span<const std::uint8_t>(data).subspan(
            at, std::min<std::size_t>(10007, data.size() - at)));
    }
    // Has to come before MemberFields() and Take(): until then the packed bytes and the counts
    // taken from them are not complete.
    packer.Finish();
    const DosStamp stamp{0x645C, 0x5A21};
    // The header is made last, though it stands first in the member, because it states sizes and a
    // CRC known only after packing.
    const Bytes member =
        Concat({WriteLevel0Header(packer.MemberFields("SONG.YM", stamp)), packed.Take()});
    EXPECT_EQ(member, PackMember("SONG.YM", stamp, data));
}

TEST(DosStamp, RoundTripsInLocalTimeAndClampsItsRange) {
    // DOS time counts in steps of two seconds, so an odd second would not come back unchanged.
    const std::time_t t = 1735732800; // 2025-01-01 12:00:00 UTC, an even second
    EXPECT_EQ(FromDosStamp(ToDosStamp(t)), t);
    const DosStamp early = ToDosStamp(0); // 1970 lies before the DOS epoch
    // The year counts from 1980 in the bits from 9 up, the month is in bits 5 to 8 and the day in
    // the low five: 0 + 32 + 1 = 33 is 1980-01-01.
    EXPECT_EQ(early.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(early.time, 0);
}

} // namespace
} // namespace kovax::lzh
