#include "tools/lzh/lha_fixtures.h"
#include "lzh/lzh.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

ErrorKind KindOf(auto action) {
    try {
        action();
    } catch (const LzhError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no LzhError";
    return ErrorKind::BadMember;
}

TEST(Archive, WalksMembersOfAllLevelsAndUnpacksThem) {
    const Bytes song = test::RegisterLikeData(300, 4);
    const Bytes first = PackMember("SONG.YM", DosStamp{0, 0x5A21}, song);
    test::HandMember notes = test::StoredMember("notes.txt", Bytes{'o', 'k'});
    notes.directory = "docs";
    const Bytes second = test::Level1Member(notes);
    const Bytes third = test::Level2Member(test::StoredMember("empty", Bytes{}));
    // Bytes after the end byte are not members.
    const Bytes archive = Concat({first, second, third, Bytes{kEndOfArchive, 0x21, 0x55}});

    const std::vector<ArchiveMember> members = ReadArchive(archive);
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

TEST(Archive, AMissingEndByteEndsTheArchiveAllTheSame) {
    const Bytes member = test::Level0Member(test::StoredMember("a", Bytes{1}));
    EXPECT_EQ(ReadArchive(member).size(), 1u);
    EXPECT_TRUE(ReadArchive(Bytes{}).empty());
}

TEST(Archive, PackedDataPastTheEndIsTruncated) {
    Bytes member = test::Level0Member(test::StoredMember("a", Bytes{1, 2, 3}));
    member.pop_back();
    EXPECT_EQ(KindOf([&] { ReadArchive(member); }), ErrorKind::Truncated);
}

TEST(Archive, UnpackingChecksTheCrcAndTheMethod) {
    Bytes archive = test::Level0Member(test::StoredMember("a", Bytes{1, 2, 3}));
    archive.back() ^= 0xFF;
    EXPECT_EQ(KindOf([&] { UnpackMember(ReadArchive(archive)[0]); }), ErrorKind::CrcMismatch);

    test::HandMember hand = test::StoredMember("b", Bytes{1, 2, 3});
    hand.method = "-lzs-";
    const Bytes other = test::Level0Member(hand);
    try {
        UnpackMember(ReadArchive(other)[0]);
        ADD_FAILURE() << "-lzs- unpacked";
    } catch (const LzhError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::UnsupportedMethod);
        EXPECT_NE(std::string(error.what()).find("-lzs-"), std::string::npos);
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
        EXPECT_EQ(members[0].header.headerLength, 24u + 5u);
        EXPECT_EQ(UnpackMember(members[0]), data);
    }
}

TEST(DosStamp, RoundTripsInLocalTimeAndClampsItsRange) {
    const std::time_t t = 1735732800; // 2025-01-01 12:00:00 UTC, an even second
    EXPECT_EQ(FromDosStamp(ToDosStamp(t)), t);
    const DosStamp early = ToDosStamp(0); // 1970 lies before the DOS epoch
    EXPECT_EQ(early.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(early.time, 0);
}

} // namespace
} // namespace kovax::lzh
