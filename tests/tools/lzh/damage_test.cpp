// Damaged and truncated packed streams must fail with an LzhError: never a
// read outside the input, never more output than the stated size.
#include "lzh/bit_writer.h"
#include "lzh/lzh.h"
#include "tools/lzh/lha_fixtures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::lzh {
namespace {

using test::Bytes;

// The outcome of unpacking: the error kind, or nothing when it succeeded.
std::optional<ErrorKind> Failure(Method method, const Bytes& packed, std::uint32_t size) {
    try {
        const Bytes out = Decode(method, packed, size);
        EXPECT_EQ(out.size(), size);
        return std::nullopt;
    } catch (const LzhError& error) {
        return error.kind();
    }
}

// Builds a block of a packed stream field by field.
struct Stream {
    BitWriter bits;

    Stream& Put(int count, std::uint32_t value) {
        bits.Put(count, value);
        return *this;
    }
    // A table sent in its one-symbol form: count 0, then the symbol.
    Stream& Single(int countBits, std::uint32_t symbol) {
        return Put(countBits, 0).Put(countBits, symbol);
    }
    Bytes Finish() { return bits.Finish(); }
};

// Block of `symbols` whose T table is unused and whose C table has one symbol.
Stream OneCharBlock(std::uint32_t symbols, std::uint32_t charCode) {
    Stream s;
    s.Put(16, symbols).Single(5, 0).Single(9, charCode);
    return s;
}

TEST(Lh5Damage, CraftedStreamsFailAsDamaged) {
    struct Case {
        const char* what;
        Bytes packed;
        std::uint32_t size;
    } cases[] = {
        {"block without symbols", OneCharBlock(0, 'a').Single(4, 0).Finish(), 1},
        {"T table of 20 lengths", Stream().Put(16, 1).Put(5, 20).Put(16, 0).Finish(), 1},
        {"C table of 511 lengths", Stream().Put(16, 1).Single(5, 3).Put(9, 511).Put(16, 0).Finish(),
         1},
        // "111" and ten 1s: a length of 17 or more.
        {"T length over 16 bits", Stream().Put(16, 1).Put(5, 1).Put(13, 0x1FFF).Finish(), 1},
        // Three codes of one bit.
        {"over-full code",
         Stream().Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Finish(), 1},
        {"one-symbol C table naming code 511", OneCharBlock(1, 511).Single(4, 0).Finish(), 1},
        {"one-symbol P table naming class 14", OneCharBlock(1, 256).Single(4, 14).Finish(), 3},
        // C code 261 is a match of 8 bytes; the member has 3.
        {"match past the end", OneCharBlock(1, 261).Single(4, 0).Finish(), 3},
        // T codes 2 and 3 of one bit each; T code 2 with 511 in 9 bits is 531 zeros.
        {"zero run past 510 C lengths",
         Stream()
             .Put(16, 1)
             .Put(5, 4)
             .Put(3, 0)
             .Put(3, 0)
             .Put(3, 1)
             .Put(2, 0)
             .Put(3, 1)
             .Put(9, 510)
             .Put(1, 0)
             .Put(9, 511)
             .Finish(),
         1},
        // T code 2 alone has a one-bit code ("0"); the bit "1" is no code at all.
        {"bits that are no code",
         Stream()
             .Put(16, 1)
             .Put(5, 3)
             .Put(3, 0)
             .Put(3, 0)
             .Put(3, 1)
             .Put(2, 0)
             .Put(9, 5)
             .Put(8, 0xFF)
             .Finish(),
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Failure(Method::Lh5, c.packed, c.size), ErrorKind::Damaged) << c.what;
    }
}

TEST(Lh5Damage, AMatchBeforeTheFirstByteReadsSpacesAsClassicUnpackersDo) {
    // One match of 3 bytes, 1 back, at the very start.
    const Bytes packed = OneCharBlock(1, 256).Single(4, 0).Finish();
    EXPECT_EQ(Decode(Method::Lh5, packed, 3), (Bytes{' ', ' ', ' '}));
}

TEST(Lh5Damage, ThePositionTableFollowsTheWindowOfTheMethod) {
    // A P table of 14 lengths fits -lh5- (8 KB, 14 classes) but not -lh4-
    // (4 KB, 13 classes). The block: T unused, C one match of 3, and P lengths
    // of 1 bit for classes 0 and 1 and none for the other twelve.
    Stream s = OneCharBlock(1, 256);
    s.Put(4, 14);
    for (int i = 0; i < 14; ++i) {
        s.Put(3, i < 2 ? 1 : 0); // classes 0 and 1 get one bit, the others none
    }
    s.Put(1, 0); // class 0: the byte one back
    const Bytes packed = s.Finish();
    EXPECT_EQ(Failure(Method::Lh5, packed, 3), std::nullopt);
    EXPECT_EQ(Failure(Method::Lh4, packed, 3), ErrorKind::Damaged);
}

// Streams of our own encoder, cut short or with a bit flipped.
std::vector<Bytes> Samples() {
    return {test::RegisterLikeData(600, 1), test::RandomBytes(3000, 2), Bytes(20000, 'z')};
}

// The stream ends with a zero byte that no code uses (slack for readers that
// read ahead); every cut into the codes themselves fails cleanly.
TEST(Lh5Damage, EveryTruncationFailsCleanly) {
    for (const Bytes& data : Samples()) {
        const Bytes packed = EncodeLh5(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        ASSERT_EQ(packed.back(), 0);
        const Bytes unpadded(packed.begin(), packed.end() - 1);
        EXPECT_EQ(Decode(Method::Lh5, unpadded, size), data);
        for (std::size_t length = 0; length < unpadded.size(); ++length) {
            const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
            const std::optional<ErrorKind> kind = Failure(Method::Lh5, cut, size);
            ASSERT_TRUE(kind == ErrorKind::Truncated || kind == ErrorKind::Damaged)
                << length << " of " << packed.size() << " bytes";
        }
        // A size larger than what the stream holds runs out of bits, too.
        EXPECT_EQ(Failure(Method::Lh5, packed, size + 1000), ErrorKind::Truncated);
    }
}

// A flipped bit either stops the unpacker with an error of the stream, or it
// gives exactly the stated number of bytes (the member's CRC then tells).
TEST(Lh5Damage, FlippedBitsFailOrGiveTheStatedSize) {
    for (const Bytes& data : Samples()) {
        const Bytes packed = EncodeLh5(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        std::size_t stopped = 0;
        for (std::size_t bit = 0; bit < packed.size() * 8; bit += 3) {
            Bytes damaged = packed;
            damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            try {
                ASSERT_EQ(Decode(Method::Lh5, damaged, size).size(), size) << "bit " << bit;
            } catch (const LzhError& error) {
                ASSERT_TRUE(error.kind() == ErrorKind::Damaged ||
                            error.kind() == ErrorKind::Truncated)
                    << "bit " << bit << ": " << error.what();
                ++stopped;
            }
        }
        // The code tables at the front of each block leave few flips unnoticed.
        EXPECT_GT(stopped, 0u) << data.size() << " bytes";
    }
}

TEST(Decode, OtherMethodsAndStoredSizes) {
    EXPECT_EQ(Failure(Method::Unsupported, Bytes{1, 2}, 2), ErrorKind::UnsupportedMethod);
    EXPECT_EQ(Failure(Method::Stored, Bytes{1, 2}, 3), ErrorKind::Damaged);
    EXPECT_EQ(Decode(Method::Stored, Bytes{1, 2}, 2), (Bytes{1, 2}));
}

} // namespace
} // namespace kovax::lzh
