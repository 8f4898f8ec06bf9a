#include "convert_harness.h"

#include "driver/driver.h"
#include "model/model.h"
#include "platform/byte_cursor.h"
#include "platform/endian.h"
#include "platform/io_error.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace kovax::fuzz {

namespace {

constexpr const char* kModuleName = "in.xm";

// YM file layouts, in bytes.
constexpr std::size_t kYm5FixedHeaderBytes = 34;
constexpr std::size_t kYm5FrameBytes = 16;    // R0..R15
constexpr std::size_t kYm3bFrameBytes = 14;   // R0..R13
constexpr std::size_t kYm3bTagAndTrailer = 8; // "YM3b" and the loop frame
constexpr std::uint32_t kMaxFrames = 131072;  // the FrameStore holds no more
constexpr std::string_view kYm5Tag = "YM5!LeOnArD!";
constexpr std::string_view kEndMarker = "End!";

// A YM file that ends before its parts do.
struct ShortYmFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowShortYmFile(std::string_view what) {
    throw ShortYmFile(std::string(what) + " ends early");
}

bool Is(std::span<const std::uint8_t> bytes, std::string_view text) {
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end());
}

// What is wrong with a YM5 file: its parts walked from the header on, and the
// register data measured against the header's frame count.
std::optional<std::string> CheckYm5(std::span<const std::uint8_t> file) {
    platform::ByteCursor ym(file, "YM5 file", &ThrowShortYmFile);
    if (!Is(ym.Bytes(kYm5Tag.size()), kYm5Tag)) {
        return "no YM5 tag";
    }
    const std::uint32_t frames = platform::Be32(ym.Bytes(4).first<4>());
    ym.Skip(4); // attributes
    const std::uint16_t drums = platform::Be16(ym.Bytes(2).first<2>());
    ym.Skip(4 + 2); // chip clock, frame rate
    const std::uint32_t loopFrame = platform::Be32(ym.Bytes(4).first<4>());
    ym.SeekTo(kYm5FixedHeaderBytes);
    if (frames > kMaxFrames) {
        return "frame count " + std::to_string(frames) + " beyond the FrameStore";
    }
    if (loopFrame != 0 && loopFrame >= frames) {
        return "loop frame " + std::to_string(loopFrame) + " of " + std::to_string(frames);
    }
    if (drums > kMaxSlots) {
        return std::to_string(drums) + " digidrums";
    }
    for (std::uint16_t k = 0; k < drums; ++k) {
        const std::uint32_t length = platform::Be32(ym.Bytes(4).first<4>());
        if (length > static_cast<std::uint32_t>(kMaxSampleBytes)) {
            return "a digidrum of " + std::to_string(length) + " bytes";
        }
        ym.Skip(length);
    }
    for (int text = 0; text < 3; ++text) { // title, author, comment
        while (ym.U8() != 0) {
        }
    }
    const std::size_t expected = std::size_t{frames} * kYm5FrameBytes + kEndMarker.size();
    if (ym.Remaining() != expected) {
        return "YM5 file: " + std::to_string(frames) + " frames but " +
               std::to_string(ym.Remaining()) + " bytes after the texts";
    }
    if (!Is(file.last(kEndMarker.size()), kEndMarker)) {
        return "YM5 file without its end marker";
    }
    return std::nullopt;
}

std::optional<std::string> CheckYm3b(std::span<const std::uint8_t> file) {
    if (file.size() < kYm3bTagAndTrailer || !Is(file.first(4), "YM3b")) {
        return "no YM3b tag";
    }
    const std::size_t data = file.size() - kYm3bTagAndTrailer;
    if (data % kYm3bFrameBytes != 0 || data / kYm3bFrameBytes > kMaxFrames) {
        return "YM3b file of " + std::to_string(file.size()) + " bytes";
    }
    const std::uint32_t frames = static_cast<std::uint32_t>(data / kYm3bFrameBytes);
    const std::uint32_t loopFrame = platform::Le32(file.last<4>());
    if (loopFrame != 0 && loopFrame >= frames) {
        return "loop frame " + std::to_string(loopFrame) + " of " + std::to_string(frames);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> ConvertSwitches(std::uint8_t flags, std::uint8_t channels) {
    std::vector<std::string> s{"-nopack"};
    const char* byFlag[8] = {"-ym3b", "-oldmodvib", "-freqtorvik", "-logvol",
                             nullptr, nullptr,      "-nodigi",     "-promptauthor"};
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1u << bit)) == 0) {
            continue;
        }
        if (bit == 4) {
            s.push_back("-ddchnxm" + std::to_string((channels & 0x0F) % 10));
        } else if (bit == 5) {
            s.push_back("-ddchnym" + std::to_string((channels >> 4) % 10));
        } else {
            s.push_back(byFlag[bit]);
        }
    }
    // A second byte the drum channels do not use chooses tracker channels: 1 to
    // 4 of them from its low bits, counting up from bits 2 to 4, reversed by its
    // top bit; bits 5 and 6 put a large channel number last, so that modules of
    // many channels are met at the ends of 8, 15 and 16 bits. Many lists name
    // channels the module lacks.
    if ((flags & 0x30) == 0 && channels != 0) {
        constexpr int kLargeLast[4] = {-1, 255, 32768, 65534};
        std::vector<int> list;
        const int first = (channels >> 2) & 7;
        for (int k = 0; k <= (channels & 3); ++k) {
            list.push_back((first + k) % 8);
        }
        if (const int large = kLargeLast[(channels >> 5) & 3]; large >= 0) {
            list.back() = large;
        }
        if (channels & 0x80) {
            std::reverse(list.begin(), list.end());
        }
        std::string text = "-channels";
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k > 0) {
                text += ',';
            }
            text += std::to_string(list[k]);
        }
        s.push_back(text);
    }
    s.push_back("-report");
    return s;
}

namespace {

// One conversion in memory with `switches`: a YM file, a refusal, or error
// 100 for a module that ends early; anything else is a broken promise.
std::optional<std::string> ConvertOnce(std::span<const std::uint8_t> module,
                                       const std::vector<std::string>& switches) {
    std::ostringstream out;
    std::istringstream in("fuzzed author\n");
    platform::Console console{&out, &in};
    std::optional<std::vector<std::uint8_t>> ym;
    try {
        ym = driver::ConvertInMemory(kModuleName, module, switches, console);
    } catch (const platform::IoError& error) {
        const std::string shortRead = std::string("read past the end of ") + kModuleName;
        if (error.code() == platform::kExitShortRead && error.what() == shortRead) {
            return std::nullopt;
        }
        return "I/O error #" + std::to_string(error.code()) + ": " + error.what() + "\n" +
               out.str();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what() + "\n" + out.str();
    }
    if (!ym) {
        return std::nullopt; // refused, with its line
    }
    const bool ym3b = std::ranges::find(switches, "-ym3b") != switches.end();
    const std::optional<std::string> problem = CheckYmFile(*ym, ym3b);
    if (problem) {
        return *problem + "\n" + out.str();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ConvertInput(std::span<const std::uint8_t> input) {
    if (input.size() < 2) {
        return std::nullopt;
    }
    std::vector<std::string> switches = ConvertSwitches(input[0], input[1]);
    if (std::optional<std::string> problem = ConvertOnce(input.subspan(2), switches)) {
        return problem;
    }
    // The same as its tracker plays it: any module the tracker library reads.
    switches.push_back("-tracker");
    if (std::optional<std::string> problem = ConvertOnce(input.subspan(2), switches)) {
        return "-tracker: " + *problem;
    }
    return std::nullopt;
}

std::optional<std::string> CheckYmFile(std::span<const std::uint8_t> ym, bool ym3b) {
    try {
        return ym3b ? CheckYm3b(ym) : CheckYm5(ym);
    } catch (const ShortYmFile& error) {
        return error.what();
    }
}

} // namespace kovax::fuzz
