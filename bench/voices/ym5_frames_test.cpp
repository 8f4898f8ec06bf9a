// The YM5 reader of the voices benchmark against files laid out by hand.
#include "ym5_frames.h"

#include <string>

#include <gtest/gtest.h>

namespace kovax::bench {
namespace {

void Text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
void Be(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int b = bytes - 1; b >= 0; --b) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    }
}

// Three frames at 50 Hz, two extra header bytes and two digidrums of 3 and 0
// bytes before the texts; register r of frame n holds 16 n + r.
std::vector<std::uint8_t> ThreeFrames() {
    std::vector<std::uint8_t> f;
    Text(f, "YM5!LeOnArD!");
    Be(f, 3, 4);       // frames
    Be(f, 1, 4);       // attributes: interleaved
    Be(f, 2, 2);       // digidrums
    Be(f, 2000000, 4); // clock
    Be(f, 50, 2);      // rate
    Be(f, 1, 4);       // loop frame
    Be(f, 2, 2);       // extra bytes
    Text(f, "xx");
    Be(f, 3, 4);
    Text(f, "ddd");
    Be(f, 0, 4);
    Text(f, std::string("song\0me\0", 8));
    f.push_back(0); // an empty comment
    for (std::uint8_t r = 0; r < 16; ++r) {
        for (std::uint8_t n = 0; n < 3; ++n) {
            f.push_back(static_cast<std::uint8_t>(16 * n + r));
        }
    }
    Text(f, "End!");
    return f;
}

TEST(Ym5Frames, RegistersOfEachFrameAfterTheDrumsAndTexts) {
    const YmFrames ym = ReadYm5Frames(ThreeFrames());
    EXPECT_EQ(ym.frameRate, 50);
    ASSERT_EQ(ym.frames.size(), 3u);
    for (std::size_t n = 0; n < 3; ++n) {
        for (std::size_t r = 0; r < 16; ++r) {
            EXPECT_EQ(ym.frames[n][r], 16 * n + r) << "frame " << n << ", R" << r;
        }
    }
}

TEST(Ym5Frames, ToneAndVolumeOfAVoice) {
    YmRegisters r{};
    r[2] = 0x34;
    r[3] = 0xF2; // bits 4-7 are not the period's
    EXPECT_EQ(TonePeriod(r, 1), 0x234);
    r[7] = 0x3D;  // tone on for voice B alone
    r[9] = 0xE0;  // bits 5-7 only: volume 0
    r[10] = 0x01; // voice C's tone is off
    EXPECT_FALSE(SoundsTone(r, 1));
    r[9] = 0x10; // the envelope
    EXPECT_TRUE(SoundsTone(r, 1));
    r[9] = 0x01;
    EXPECT_TRUE(SoundsTone(r, 1));
    EXPECT_FALSE(SoundsTone(r, 2));
    EXPECT_FALSE(SoundsTone(r, 0));
}

TEST(Ym5Frames, FilesCutShortOrOfAnotherKindAreRefused) {
    const std::vector<std::uint8_t> whole = ThreeFrames();
    for (std::size_t cut : {std::size_t{10}, std::size_t{40}, whole.size() - 5, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> part(whole.begin(),
                                             whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(ReadYm5Frames(part), YmFormatError);
    }
    std::vector<std::uint8_t> ym3 = whole;
    ym3[2] = '3';
    EXPECT_THROW(ReadYm5Frames(ym3), YmFormatError);
    std::vector<std::uint8_t> plain = whole;
    plain[19] = 0; // attributes without bit 0: frame by frame
    EXPECT_THROW(ReadYm5Frames(plain), YmFormatError);
}

} // namespace
} // namespace kovax::bench
