/*
 * Turns the bytes of a YM5 file into one register array per frame by walking a single cursor from
 * front to back. No field is addressed by its offset, so each must be read or skipped in file
 * order. Failures surface as YmFormatError, from the reader itself or from ShortFile, the handler
 * given to the cursor.
 */
#include "ym5_frames.h"

#include "platform/byte_cursor.h"

#include <string>
#include <string_view>

namespace kovax::bench {

namespace {

constexpr std::string_view kTag = "YM5!";
constexpr std::string_view kCheck = "LeOnArD!";
constexpr std::string_view kEnd = "End!";
constexpr std::size_t kTexts = 3;         // song name, author, comment
constexpr std::uint32_t kInterleaved = 1; // attribute bit 0: register by register

[[noreturn]] void ShortFile(std::string_view what) {
    throw YmFormatError(std::string(what) + " ends early");
}

std::uint16_t Be16(platform::ByteCursor& in) {
    return platform::Be16(in.Bytes(2).first<2>());
}
std::uint32_t Be32(platform::ByteCursor& in) {
    return platform::Be32(in.Bytes(4).first<4>());
}
bool Reads(platform::ByteCursor& in, std::string_view text) {
    const std::span<const std::uint8_t> got = in.Bytes(text.size());
    return std::string_view(reinterpret_cast<const char*>(got.data()), got.size()) == text;
}

} // namespace

YmFrames ReadYm5Frames(std::span<const std::uint8_t> bytes) {
    platform::ByteCursor in(bytes, "the YM file", &ShortFile);
    if (!Reads(in, kTag) || !Reads(in, kCheck)) {
        throw YmFormatError("not an unpacked YM5 file");
    }
    const std::uint32_t frameCount = Be32(in);
    if ((Be32(in) & kInterleaved) == 0) {
        throw YmFormatError("the frames are not stored register by register");
    }
    const std::uint16_t drums = Be16(in);
    in.Skip(4); // master clock
    YmFrames ym;
    ym.frameRate = Be16(in);
    in.Skip(4);        // loop frame
    in.Skip(Be16(in)); // extra data
    for (std::uint16_t d = 0; d < drums; ++d) {
        // The length is read first, so the skip starts behind it; a drum of length 0 takes up just
        // these 4 bytes.
        in.Skip(Be32(in));
    }
    for (std::size_t t = 0; t < kTexts; ++t) {
        while (in.U8() != 0) {
        }
    }
    // Refuses a frame count the file cannot hold before any memory is set aside for it. With 47
    // bytes left, 47 / 16 = 2, so a count of 3 fails.
    if (in.Remaining() / kYmRegisters < frameCount) {
        ShortFile("the YM file");
    }
    const std::span<const std::uint8_t> data = in.Bytes(std::size_t{frameCount} * kYmRegisters);
    ym.frames.resize(frameCount);
    for (std::size_t r = 0; r < kYmRegisters; ++r) {
        for (std::size_t n = 0; n < frameCount; ++n) {
            // With 3 frames, R2 of frame 1 is byte 2 * 3 + 1 = 7.
            ym.frames[n][r] = data[r * frameCount + n];
        }
    }
    if (!Reads(in, kEnd)) {
        throw YmFormatError("no \"End!\" after the frames");
    }
    return ym;
}

} // namespace kovax::bench
