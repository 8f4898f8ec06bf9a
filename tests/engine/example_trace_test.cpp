// The frame trace of the example song: examples/demo.xm replayed the way
// `kovax demo.xm demo.ym -ddchnxm3` replays it (digidrums on, from tracker
// channel 3), one text line per stored frame, against the checked-in
// tests/engine/golden/demo.trace. A change in what the engine makes of the
// song shows as the first frame that differs, with where in the song it is.
//
// Line format, one line per frame, frame 0 first:
//
//     PP RR TT  R0 R1 R2 R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 R13 R14 R15
//
// PP is the order position, RR the pattern row, TT the tick of the row; then
// two blanks and the sixteen registers. Every number is two upper-case hex
// digits. Lines that begin with '#' are comments.
//
// The golden file is never made silently. After an intended change to the
// engine, rewrite it with
//
//     KOVAX_UPDATE_GOLDEN=1 build/tests/engine/engine_trace_test
//
// (the test then fails once, saying it wrote the file), look at the diff and
// check it in together with the examples/demo.ym the converter now makes: the
// second test holds the trace's registers to that file's register data.
#include "engine/engine.h"
#include "platform/byte_cursor.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/input_file.h"
#include "platform/io_error.h"
#include "storage/storage.h"
#include "xm/xm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

constexpr const char* kModulePath = KOVAX_SOURCE_DIR "/examples/demo.xm";
constexpr const char* kYmPath = KOVAX_SOURCE_DIR "/examples/demo.ym";
constexpr const char* kGoldenPath = KOVAX_SOURCE_DIR "/tests/engine/golden/demo.trace";
constexpr const char* kUpdateVariable = "KOVAX_UPDATE_GOLDEN";

constexpr std::size_t kPlaceFields = 3;                            // position, row, tick
constexpr std::size_t kLineFields = kPlaceFields + kRegisterCount; // fields of a frame line

// The comment the golden file begins with.
constexpr const char* kGoldenHeader =
    "# Frame trace of examples/demo.xm, replayed with digidrums from tracker channel 3\n"
    "# (the switch -ddchnxm3). One line per stored frame, frame 0 first:\n"
    "# order position, pattern row, tick, then R0 to R15; all two hex digits.\n"
    "# Written by engine_trace_test with KOVAX_UPDATE_GOLDEN=1; never by hand.\n";

// One line per stored frame, in the format above.
class TraceRecorder : public ReplayObserver {
public:
    void FrameStored(std::int32_t frame, const PlayPlace& place,
                     const RegisterFrame& registers) override {
        EXPECT_EQ(frame, static_cast<std::int32_t>(lines.size())) << "frames heard in order";
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X", place.position, place.row, place.tick);
        std::string line = text;
        line += ' ';
        for (std::uint8_t r : registers) {
            std::snprintf(text, sizeof text, " %02X", r);
            line += text;
        }
        lines.push_back(line);
    }

    std::vector<std::string> lines; // the trace so far
};

// Reads and replays the example song as the driver does, and gives its trace.
std::vector<std::string> TraceDemoSong() {
    const platform::InputFile file = platform::ReadInputFile(kModulePath);
    const platform::ByteCursor module(file.bytes, file.name, &platform::ThrowReadPastEnd);
    const std::optional<SongInfo> song = xm::ReadSongHeader(module);
    if (!song) {
        ADD_FAILURE() << kModulePath << " is not an XM module";
        return {};
    }
    storage::Xms xms;
    std::ostringstream out; // the instrument lines; the trace does not need them
    platform::Console console{&out, nullptr};
    std::optional<storage::ModuleStores> stores = storage::AllocateModuleStores(xms, console);
    std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms, console);
    if (!stores || !frames) {
        ADD_FAILURE() << "no stores: " << out.str();
        return {};
    }
    TraceRecorder recorder;
    const std::optional<Module> read =
        xm::ReadModule(module, *song, ChannelChoice{}, *stores, console);
    if (read) {
        ReplaySettings settings;
        settings.useDigidrums = true;
        settings.xmDrumChannel = 3;
        const ReplayResult result =
            ReplaySong(*read, settings, stores->patterns, *frames, &recorder);
        EXPECT_EQ(result.storedFrames, static_cast<std::int32_t>(recorder.lines.size()));
        EXPECT_EQ(result.frameCount, result.storedFrames) << "the song fits the FrameStore";
    } else {
        ADD_FAILURE() << kModulePath << " was read as an invalid module:\n" << out.str();
    }
    return recorder.lines;
}

// The frame lines of the golden file; nullopt when there is no such file.
std::optional<std::vector<std::string>> ReadGolden() {
    std::ifstream in(kGoldenPath);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

void WriteGolden(const std::vector<std::string>& lines) {
    std::filesystem::create_directories(std::filesystem::path(kGoldenPath).parent_path());
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    out << kGoldenHeader;
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    out.close();
    ASSERT_TRUE(out) << "could not write " << kGoldenPath;
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// The name of field `k` of a frame line.
std::string FieldName(std::size_t k) {
    static constexpr const char* kPlaceNames[kPlaceFields] = {"position", "row", "tick"};
    return k < kPlaceFields ? kPlaceNames[k] : "R" + std::to_string(k - kPlaceFields);
}

// Compares the trace with the golden lines; a failure names the first frame
// that differs, where in the song it lies, the first field that differs, and
// shows both lines.
::testing::AssertionResult SameTrace(const std::vector<std::string>& replay,
                                     const std::vector<std::string>& golden) {
    for (std::size_t n = 0; n < std::min(replay.size(), golden.size()); ++n) {
        if (replay[n] == golden[n]) {
            continue;
        }
        const std::vector<std::string> got = Fields(replay[n]);
        const std::vector<std::string> want = Fields(golden[n]);
        std::size_t k = 0;
        while (k < std::min(got.size(), want.size()) && got[k] == want[k]) {
            ++k;
        }
        std::string place = "at an unreadable place";
        if (got.size() >= kPlaceFields) {
            place = "at position " + got[0] + " row " + got[1] + " tick " + got[2];
        }
        const std::string what = k < std::min(got.size(), want.size())
                                     ? FieldName(k) + " differs"
                                     : "the lines differ in layout";
        return ::testing::AssertionFailure()
               << "frame " << n << " (" << place << "): " << what << "\n  replay: " << replay[n]
               << "\n  golden: " << golden[n];
    }
    if (replay.size() != golden.size()) {
        return ::testing::AssertionFailure() << "the replay stored " << replay.size()
                                             << " frames, the golden file has " << golden.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(ExampleTrace, MatchesTheGoldenFile) {
    const std::vector<std::string> trace = TraceDemoSong();
    ASSERT_FALSE(trace.empty());
    const char* update = std::getenv(kUpdateVariable);
    if (update != nullptr && std::string(update) == "1") {
        WriteGolden(trace);
        FAIL() << "wrote " << trace.size() << " frames to " << kGoldenPath << " because "
               << kUpdateVariable << "=1; check the diff, then run again without it";
    }
    const std::optional<std::vector<std::string>> golden = ReadGolden();
    ASSERT_TRUE(golden) << kGoldenPath << " is missing; run with " << kUpdateVariable
                        << "=1 to write it";
    EXPECT_TRUE(SameTrace(trace, *golden)) << "after an intended change, run with "
                                           << kUpdateVariable << "=1 to rewrite " << kGoldenPath;
}

// Layout of a YM5 file.
constexpr std::size_t kYmIdBytes = 4;       // "YM5!"
constexpr std::size_t kYmCheckBytes = 8;    // "LeOnArD!"
constexpr std::size_t kYmTextCount = 3;     // song name, author, comment, each ending in 0
constexpr std::size_t kYmEndBytes = 4;      // "End!"
constexpr std::uint32_t kYmInterleaved = 1; // attribute bit 0: register by register

struct YmRegisterData {
    std::uint32_t frameCount = 0;   // frames the header states
    std::vector<std::uint8_t> data; // all frames' R0, then all frames' R1, ...
};

std::uint32_t Be32(platform::ByteCursor& in) {
    return platform::Be32(in.Bytes(4).first<4>());
}
std::uint16_t Be16(platform::ByteCursor& in) {
    return platform::Be16(in.Bytes(2).first<2>());
}

// The register data of a YM5 file: 34-byte header, the digidrums (each a
// 32-bit length and its bytes), three texts, then 16 registers x frames.
YmRegisterData ReadYm5(std::span<const std::uint8_t> bytes, std::string_view name) {
    platform::ByteCursor in(bytes, name, &platform::ThrowReadPastEnd);
    const auto id = in.Bytes(kYmIdBytes);
    EXPECT_EQ(std::string(id.begin(), id.end()), "YM5!");
    const auto check = in.Bytes(kYmCheckBytes);
    EXPECT_EQ(std::string(check.begin(), check.end()), "LeOnArD!");
    YmRegisterData ym;
    ym.frameCount = Be32(in);
    const std::uint32_t attributes = Be32(in);
    EXPECT_EQ(attributes & kYmInterleaved, kYmInterleaved);
    const std::uint16_t drumCount = Be16(in);
    in.Skip(4 + 2 + 4); // master clock, frame rate, loop frame
    const std::uint16_t extraBytes = Be16(in);
    EXPECT_EQ(in.Offset(), 34u);
    in.Skip(extraBytes);
    for (std::uint16_t d = 0; d < drumCount; ++d) {
        in.Skip(Be32(in));
    }
    for (std::size_t t = 0; t < kYmTextCount; ++t) {
        while (in.U8() != 0) {
        }
    }
    const auto data = in.Bytes(std::size_t{ym.frameCount} * kRegisterCount);
    ym.data.assign(data.begin(), data.end());
    const auto end = in.Bytes(kYmEndBytes);
    EXPECT_EQ(std::string(end.begin(), end.end()), "End!");
    EXPECT_EQ(in.Remaining(), 0u);
    return ym;
}

TEST(ExampleTrace, GoldenRegistersAreTheRegisterDataOfTheExampleYmFile) {
    const std::optional<std::vector<std::string>> golden = ReadGolden();
    ASSERT_TRUE(golden) << kGoldenPath << " is missing";
    const platform::InputFile file = platform::ReadInputFile(kYmPath);
    const YmRegisterData ym = ReadYm5(file.bytes, kYmPath);
    ASSERT_EQ(golden->size(), ym.frameCount);
    for (std::size_t n = 0; n < golden->size(); ++n) {
        const std::vector<std::string> fields = Fields((*golden)[n]);
        ASSERT_EQ(fields.size(), kLineFields) << "golden frame " << n << ": " << (*golden)[n];
        for (std::size_t r = 0; r < kRegisterCount; ++r) {
            const unsigned long value = std::stoul(fields[kPlaceFields + r], nullptr, 16);
            const unsigned inFile = ym.data[r * ym.frameCount + n];
            ASSERT_EQ(value, inFile)
                << "frame " << n << " R" << r << "\n  golden: " << (*golden)[n];
        }
    }
}

} // namespace
} // namespace kovax::engine::test
