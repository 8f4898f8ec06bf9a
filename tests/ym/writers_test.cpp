// The YM5 and YM3b writers: whole files, and the size of every Write() they
// hand their sink.
#include "platform/byte_sink.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "support/run_command.h"
#include "ym/ym.h"

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Sizes = std::vector<std::size_t>;
using FrameValue = std::function<std::uint8_t(std::uint32_t frame, std::size_t reg)>;

constexpr const char* kComment = "Converted from a mod by KOVAX. Use linear volume!";

// Every byte of 16 frames differs from every other, so any byte out of place shows.
std::uint8_t Distinct(std::uint32_t frame, std::size_t reg) {
    // Wraps after 16 frames: frame 3, register 5 gives 53, frame 15, register 15 gives 255, and
    // frame 16 starts at 0 again. Longer songs therefore need Mixed.
    return static_cast<std::uint8_t>(frame * 16 + reg);
}

// Bytes that differ from frame to frame, register to register and block to
// block, for songs longer than 16 frames.
std::uint8_t Mixed(std::uint32_t frame, std::size_t reg) {
    // Unsigned arithmetic wraps by definition, so the same frame and register give the same byte
    // on each platform. The shifts and the second multiplication spread both inputs into the top
    // byte, the one returned.
    std::uint32_t x = frame * 0x9E3779B1u + static_cast<std::uint32_t>(reg) * 0x85EBCA77u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return static_cast<std::uint8_t>(x >> 24);
}

// The blocks of a run after the replay: `frames` frames in the FrameStore.
class Stores {
public:
    // Builds the whole song in one flat buffer, frame after frame with its registers side by side,
    // and stores it in one call. The writers have to turn this order round. A failed allocation
    // throws with the console text, because a constructor has no result to assert on.
    Stores(std::uint32_t frames, const FrameValue& value) {
        std::optional<storage::ModuleStores> module = storage::AllocateModuleStores(xms_, console_);
        std::optional<storage::FrameStore> store = storage::AllocateFrameStore(xms_, console_);
        if (!module || !store) {
            throw std::runtime_error("no stores: " + out_.str());
        }
        module_ = std::move(*module);
        frames_ = std::move(*store);
        std::vector<std::uint8_t> bytes(std::size_t{frames} * storage::kFrameBytes);
        for (std::uint32_t n = 0; n < frames; ++n) {
            for (std::size_t r = 0; r < storage::kFrameBytes; ++r) {
                bytes[n * storage::kFrameBytes + r] = value(n, r);
            }
        }
        storage::StoreFrameBytes(frames_, 0, bytes);
    }
    // console_ holds the address of this object's own out_, so a copy would go on printing into
    // the object it came from. For the same reason out_ has to stay declared before console_.
    Stores(const Stores&) = delete;
    Stores& operator=(const Stores&) = delete;

    // Puts `bytes` (as the module reader stores them) into slot `k` at `offset`.
    void Slot(std::uint16_t k, const Bytes& bytes, std::uint32_t offset) {
        // Slots count from 1 here: a header with a drumCount of 2 gets slots 1 and 2 written.
        drums.slots[k].length = static_cast<std::int32_t>(bytes.size());
        drums.slots[k].storeOffset = static_cast<std::int32_t>(offset);
        // A failing ASSERT only leaves this helper. The calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(storage::StoreSample(module_.samples, offset, bytes));
    }

    // Uses the slots as they are at the call, so Slot() has to come first. The sink is new each
    // time, so its write sizes cover just this one song.
    platform::MemorySink Ym5(const YmHeader& header, const SongTexts& texts) const {
        platform::MemorySink sink;
        WriteYm5(sink, header, drums, module_.samples, texts, frames_);
        return sink;
    }

    platform::MemorySink Ym3b(const YmHeader& header) const {
        platform::MemorySink sink;
        WriteYm3b(sink, header, frames_);
        return sink;
    }

    const storage::SampleStore& Samples() const { return module_.samples; }
    const storage::FrameStore& Frames() const { return frames_; }

    DigidrumSlots drums;

private:
    std::ostringstream out_;
    platform::Console console_{&out_, nullptr};
    storage::Xms xms_;
    storage::ModuleStores module_;
    storage::FrameStore frames_;
};

// Only these three fields vary between the tests; the others keep the defaults of YmHeader.
YmHeader HeaderOf(std::uint32_t frames, std::uint16_t drums = 0, std::uint32_t loop = 0) {
    YmHeader h;
    h.frameCount = frames;
    h.drumCount = drums;
    h.loopFrame = loop;
    return h;
}

// A plain literal ends at its first zero byte when it becomes a string_view, so "End!" adds four
// bytes. Callers that want zero bytes in the output pass an explicit length.
void Append(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void Append(Bytes& bytes, std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// The register data as it must be: R0 of every frame, then R1 of every frame...
Bytes RegisterData(std::uint32_t frames, std::size_t registers, const FrameValue& value) {
    // The outer loop runs over the registers, so one register's values for the whole song lie
    // together. With 14 registers, R14 and R15 drop off the end.
    Bytes bytes;
    for (std::size_t r = 0; r < registers; ++r) {
        for (std::uint32_t n = 0; n < frames; ++n) {
            bytes.push_back(value(n, r));
        }
    }
    return bytes;
}

// Write sizes of `total` bytes through the 4096-byte buffer.
Sizes Buffered(std::size_t total) {
    // Parentheses matter: this is total / 4096 entries of value 4096, where braces would make a
    // list of two numbers. A total of 0 gives an empty list, meaning no write at all, and 8192
    // gives two full writes with no short one after them.
    Sizes sizes(total / 4096, 4096);
    if (total % 4096 != 0) {
        sizes.push_back(total % 4096);
    }
    return sizes;
}

Sizes Concat(Sizes a, const Sizes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The range is not checked: from + count must not pass the end of `bytes`. Tests that slice
// therefore assert the total size first.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The title is 20 bytes, "Drums" padded with 15 zero bytes, to show that the padding is not
// written. The author is empty.
const SongTexts kDrumsTexts{std::string("Drums") + std::string(15, '\0'), "", kComment};

TEST(WriteYm5, DigidrumsOffWriteNoBlockAndTheTitleFollowsTheHeader) {
    Stores s(16, Distinct);
    s.Slot(1, {1, 2, 3, 4}, 0); // a slot the header does not count is not written
    const YmHeader header = HeaderOf(16);
    const platform::MemorySink ym = s.Ym5(header, kDrumsTexts);

    Bytes expected;
    Append(expected, SerializeYmHeader(header));
    // Five letters, the zero that ends the title, and the zero that is all an empty author leaves.
    Append(expected, std::string_view("Drums\0\0", 7));
    Append(expected, std::string_view(kComment, 50)); // with its zero byte
    Append(expected, RegisterData(16, 16, Distinct));
    Append(expected, "End!");
    EXPECT_EQ(ym.Bytes(), expected);
    EXPECT_EQ(ym.Bytes()[34], 'D');
    // In order: header, title, its zero, the author's zero, comment, its zero, 16 x 16 register
    // bytes, end marker. The empty author adds no write of size 0.
    EXPECT_EQ(ym.WriteSizes(), (Sizes{34, 5, 1, 1, 49, 1, 256, 4}));
}

TEST(WriteYm5, TheDigidrumBlockTextsRegistersAndEndMarker) {
    Stores s(3000, Mixed);
    Bytes first(1000);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Both ends of each half of the byte range, where inverting the top bit shows best: 00, 7F,
    // 80, FF become 80, FF, 00, 7F.
    first[0] = 0x00;
    first[1] = 0x7F;
    first[2] = 0x80;
    first[3] = 0xFF;
    const Bytes second(500, 0x40);
    // The slots lie anywhere in the SampleStore; each is read from its own offset.
    s.Slot(1, first, 500);
    // The second sample fills offsets 0 to 499, the first 500 to 1499, and the third starts at
    // 1500. Nothing overlaps, and a writer that read the store from its start would put the second
    // sample first.
    s.Slot(2, second, 0);
    s.Slot(3, Bytes(10, 0x11), 1500); // beyond the header's count
    const YmHeader header = HeaderOf(3000, 2, 192);
    const platform::MemorySink sink = s.Ym5(header, kDrumsTexts);
    const Bytes& ym = sink.Bytes();

    // 34 header bytes, 1004 and 504 for the two samples with their lengths, 57 for the texts, 3000
    // x 16 = 48000 for the registers and 4 for the end marker.
    ASSERT_EQ(ym.size(), 49603u);
    const std::array<std::uint8_t, kYmHeaderBytes> headerBytes = SerializeYmHeader(header);
    EXPECT_EQ(Slice(ym, 0, 34), Bytes(headerBytes.begin(), headerBytes.end()));
    // Each slot: its length, then its bytes with the top bit inverted (unsigned).
    EXPECT_EQ(Slice(ym, 34, 8), (Bytes{0x00, 0x00, 0x03, 0xE8, 0x80, 0xFF, 0x00, 0x7F}));
    Bytes flipped;
    for (std::uint8_t b : first) {
        flipped.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    }
    EXPECT_EQ(Slice(ym, 38, 1000), flipped);
    // The length is stored high byte first: 0x01F4 is 500.
    EXPECT_EQ(Slice(ym, 1038, 4), (Bytes{0x00, 0x00, 0x01, 0xF4}));
    EXPECT_EQ(Slice(ym, 1042, 500), Bytes(500, 0xC0));
    const std::size_t title = 1542;
    EXPECT_EQ(Slice(ym, title, 7), (Bytes{'D', 'r', 'u', 'm', 's', 0, 0}));
    EXPECT_EQ(Slice(ym, title + 7, 50), Bytes(kComment, kComment + 50));
    const std::size_t data = title + 7 + 50;
    EXPECT_EQ(Slice(ym, data, 48000), RegisterData(3000, 16, Mixed));
    EXPECT_EQ(Slice(ym, data + 48000, 4), (Bytes{'E', 'n', 'd', '!'}));
    // A sample goes out in one write together with its four length bytes, hence 1004 and 504. Only
    // the register data is cut into pieces of 4096.
    EXPECT_EQ(sink.WriteSizes(),
              Concat(Concat({34, 1004, 504, 5, 1, 1, 49, 1}, Buffered(48000)), {4}));
    // Checks the helper against numbers worked out by hand: 11 x 4096 = 45056, which leaves 2944.
    EXPECT_EQ(Buffered(48000), Concat(Sizes(11, 4096), {2944}));
}

TEST(WriteYm5, TextsEndAtTheirFirstZeroByte) {
    Bytes longest(255, 'y'); // the longest text a switch or prompt gives, written whole
    longest.push_back(0);
    // `written` includes the closing zero. A text that starts with a zero byte comes out like an
    // empty one, as a single zero.
    struct Case {
        std::string text;
        Bytes written;
    } cases[] = {
        {"", {0}},
        {"x", {'x', 0}},
        {std::string("ab\0cd", 5), {'a', 'b', 0}},
        {std::string("\0z", 2), {0}},
        {std::string(255, 'y'), longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With no frames and no drums, the three texts are all that lies between the header and
        // the end marker.
        Stores s(0, Distinct);
        // The same text in each of the three places.
        const platform::MemorySink ym = s.Ym5(HeaderOf(0), {c.text, c.text, c.text});
        Bytes expected;
        Append(expected, SerializeYmHeader(HeaderOf(0)));
        for (int place = 0; place < 3; ++place) {
            Append(expected, c.written);
        }
        Append(expected, "End!");
        EXPECT_EQ(ym.Bytes(), expected);
    }
}

TEST(WriteYm5, NoFramesPutTheEndMarkerAfterTheComment) {
    Stores s(0, Distinct);
    const platform::MemorySink ym = s.Ym5(HeaderOf(0), {"", "", kComment});
    Bytes expected;
    Append(expected, SerializeYmHeader(HeaderOf(0)));
    expected.push_back(0); // the title
    expected.push_back(0); // the author
    Append(expected, std::string_view(kComment, 50));
    Append(expected, "End!");
    EXPECT_EQ(ym.Bytes(), expected);
    // No entry stands between the comment's zero and the end marker: empty register data causes no
    // write.
    EXPECT_EQ(ym.WriteSizes(), (Sizes{34, 1, 1, 49, 1, 4}));
}

TEST(WriteYm5, RegisterByRegister) {
    Stores s(16, Distinct);
    const platform::MemorySink sink = s.Ym5(HeaderOf(16), {"", "", ""});
    const Bytes& ym = sink.Bytes();
    // The header, then one zero byte for each of the three empty texts.
    const std::size_t data = 34 + 3;
    ASSERT_EQ(ym.size(), data + 256 + 4);
    for (std::uint32_t n = 0; n < 16; ++n) {
        for (std::size_t r = 0; r < 16; ++r) {
            // Computes the position directly instead of using RegisterData. R2 of frame 5 lies at
            // data + 37 and holds 5 * 16 + 2 = 82.
            EXPECT_EQ(ym[data + r * 16 + n], Distinct(n, r)) << "R" << r << " of frame " << n;
        }
    }
}

// Frame counts around the edges of the writers' work: the FrameStore hands its
// frames over 256 at a time, the registers are gathered eight frames at a
// time, and the output goes in writes of 4096 bytes.
constexpr std::uint32_t kEdgeFrameCounts[] = {0,   1,   7,   8,    9,    255,  256,
                                              257, 511, 513, 4095, 4096, 4097, 8192 + 5};

TEST(WriteYm5, RegisterDataOfEveryLengthStaysInOrder) {
    for (std::uint32_t frames : kEdgeFrameCounts) {
        SCOPED_TRACE(frames);
        Stores s(frames, Mixed);
        const platform::MemorySink sink = s.Ym5(HeaderOf(frames), {"", "", ""});
        const Bytes& ym = sink.Bytes();
        ASSERT_EQ(ym.size(), 34u + 3 + 16u * frames + 4);
        EXPECT_TRUE(Slice(ym, 37, 16u * frames) == RegisterData(frames, 16, Mixed));
        EXPECT_EQ(Slice(ym, 37 + 16u * frames, 4), (Bytes{'E', 'n', 'd', '!'}));
        // 256 frames make exactly one write of 4096; 257 make 4112 bytes, so a write of 16
        // follows.
        EXPECT_EQ(sink.WriteSizes(), Concat(Concat({34, 1, 1, 1}, Buffered(16u * frames)), {4}));
    }
}

TEST(WriteYm5, AFullFrameStoreIsWrittenWhole) {
    Stores s(131072, Mixed);
    const platform::MemorySink sink = s.Ym5(HeaderOf(131072), {"", "", ""});
    const Bytes& ym = sink.Bytes();
    ASSERT_EQ(ym.size(), 34u + 3 + 16u * 131072 + 4);
    EXPECT_TRUE(Slice(ym, 37, 16u * 131072) == RegisterData(131072, 16, Mixed));
    // 2 MB of register data: 512 writes of 4096 bytes, no short one.
    EXPECT_EQ(sink.WriteSizes(), Concat(Concat({34, 1, 1, 1}, Sizes(512, 4096)), {4}));
}

TEST(WriteYm3b, TagFourteenRegistersAndTheLoopFrameLowByteFirst) {
    Stores s(16, Distinct);
    // The drum count of 2 must leave no trace, as the expected bytes have no place for it. Four
    // different loop bytes make a wrong byte order visible.
    const platform::MemorySink ym = s.Ym3b(HeaderOf(16, 2, 0x01020304));
    Bytes expected{'Y', 'M', '3', 'b'};
    Append(expected, RegisterData(16, 14, Distinct)); // R14 and R15 are left out
    Append(expected, Bytes{0x04, 0x03, 0x02, 0x01});
    EXPECT_EQ(ym.Bytes(), expected);
    EXPECT_EQ(ym.WriteSizes(), (Sizes{4, 224, 4}));
}

TEST(WriteYm3b, RegisterDataOfEveryLength) {
    std::vector<std::uint32_t> counts(std::begin(kEdgeFrameCounts), std::end(kEdgeFrameCounts));
    counts.push_back(3000);
    for (std::uint32_t frames : counts) {
        SCOPED_TRACE(frames);
        Stores s(frames, Mixed);
        // The last frame is the loop. Without the test for 0, the unsigned subtraction would wrap
        // to 4294967295.
        const std::uint32_t loop = frames > 0 ? frames - 1 : 0;
        const platform::MemorySink sink = s.Ym3b(HeaderOf(frames, 0, loop));
        Bytes expected{'Y', 'M', '3', 'b'};
        Append(expected, RegisterData(frames, 14, Mixed));
        std::array<std::uint8_t, 4> trailer{};
        platform::PutLe32(trailer, loop);
        Append(expected, trailer);
        EXPECT_TRUE(sink.Bytes() == expected);
        EXPECT_EQ(sink.WriteSizes(), Concat(Concat({4}, Buffered(14u * frames)), {4}));
    }
    EXPECT_EQ(Buffered(14 * 3000), Concat(Sizes(10, 4096), {1040}));

    // An empty song is still eight bytes: the tag and a loop frame of 0.
    Stores empty(0, Distinct);
    EXPECT_EQ(empty.Ym3b(HeaderOf(0)).Bytes(), (Bytes{'Y', 'M', '3', 'b', 0, 0, 0, 0}));
}

TEST(Writers, AFileSinkGetsTheSameBytesAndReplacesAnOldFile) {
    Stores s(300, Mixed);
    s.Slot(1, Bytes(20, 0x05), 0);
    const YmHeader header = HeaderOf(300, 1, 7);
    test::TempDir dir;
    const std::string name = dir / "out.ym";
    // The old file is far longer than the 4919 bytes of the new song, so a file that was not cut
    // would keep a tail of 0xAA and fail the comparison.
    test::WriteBytes(name, Bytes(100000, 0xAA));
    {
        platform::File file = platform::CreateForWriting(name);
        platform::FileSink sink(file);
        WriteYm5(sink, header, s.drums, s.Samples(), kDrumsTexts, s.Frames());
        // Flush has to come before Close, while the file can still take what the sink holds back.
        sink.Flush();
        platform::Close(file);
    }
    EXPECT_EQ(test::ReadBytes(name), s.Ym5(header, kDrumsTexts).Bytes());
}

TEST(Writers, AFullDiskIsError101) {
    Stores s(10, Mixed);
    // On Linux this device refuses writes with "no space left". The song is just 255 bytes, so the
    // error may not show before Flush, which is why both calls stand inside the try.
    platform::File file = platform::CreateForWriting("/dev/full");
    platform::FileSink sink(file);
    try {
        WriteYm5(sink, HeaderOf(10), s.drums, s.Samples(), kDrumsTexts, s.Frames());
        sink.Flush();
        FAIL() << "no error";
    } catch (const platform::IoError& e) {
        EXPECT_EQ(e.code(), 101);
    }
}

} // namespace
} // namespace kovax::ym
