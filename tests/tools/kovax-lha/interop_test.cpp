// Readers and writers that no one here wrote: lhasa and jlha must read our
// archives, ym2wav must play them, and kovax-lha must read theirs.
#include "lzh/lzh.h"
#include "support/run_command.h"
#include "tools/kovax-lha/lha_cli.h"
#include "tools/lzh/lha_fixtures.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_TOOL(name)                                                                         \
    if (!HaveTool(name)) {                                                                         \
        GTEST_SKIP() << name << " is not installed";                                               \
    }

struct File {
    std::string name; // member name
    Bytes content;    // bytes
};

// Files of every kind the encoder meets: empty, tiny, incompressible, YM-like, long.
std::vector<File> SampleFiles() {
    Bytes text;
    for (int i = 0; text.size() < 100000; ++i) {
        const std::string line = "line " + std::to_string(i % 977) + " of the register dump\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Lower-case names: lhasa shows and extracts all-capital DOS names in lower case.
    return {{"empty.bin", {}},
            {"one.bin", {0x7F}},
            {"random.bin", RandomBytes(5000, 1)},
            {"song.bin", RegisterLikeData(5000, 2)},
            {"text.txt", text}};
}

// An archive of the sample files written by kovax-lha in `dir`.
void PackSamples(const TempDir& dir) {
    std::vector<std::string> args{"a", "-m", "-h0", "-n2", "samples.lzh"};
    for (const File& file : SampleFiles()) {
        WriteBytes(dir.path / file.name, file.content);
        args.push_back(file.name);
    }
    const CommandResult r = Lha(dir.path, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Extracts `archive` with `tool` and `args` in a fresh directory and compares
// each sample file.
void ExpectExtractsSamples(const TempDir& dir, const std::string& tool,
                           const std::vector<std::string>& args) {
    TempDir out;
    fs::copy_file(dir.path / "samples.lzh", out.path / "samples.lzh");
    const CommandResult r = Tool(tool, out.path, args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const File& file : SampleFiles()) {
        ASSERT_TRUE(fs::exists(out.path / file.name)) << tool << ": " << file.name;
        EXPECT_EQ(ReadBytes(out.path / file.name), file.content) << tool << ": " << file.name;
    }
}

TEST(OutsideReaders, LhasaListsTestsAndExtractsOurArchives) {
    REQUIRE_TOOL("lhasa");
    TempDir dir;
    PackSamples(dir);
    const CommandResult list = Tool("lhasa", dir.path, {"v", "samples.lzh"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    for (const File& file : SampleFiles()) {
        // lhasa calls a level-0 header without extended area "[generic]".
        const std::size_t line = list.out.find(file.name);
        ASSERT_NE(line, std::string::npos) << list.out;
        const std::size_t start = list.out.rfind('\n', line) + 1;
        EXPECT_EQ(list.out.substr(start, 9), "[generic]") << list.out;
    }
    EXPECT_NE(list.out.find("5 files"), std::string::npos) << list.out;
    const CommandResult test = Tool("lhasa", dir.path, {"t", "samples.lzh"});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_EQ(test.out.find("error"), std::string::npos) << test.out;
    ExpectExtractsSamples(dir, "lhasa", {"xf", "samples.lzh"});
}

TEST(OutsideReaders, JlhaListsTestsAndExtractsOurArchives) {
    REQUIRE_TOOL("jlha");
    TempDir dir;
    PackSamples(dir);
    // jlha exits with 0 whatever happens, so its text is what tells.
    const CommandResult list = Tool("jlha", dir.path, {"l", "samples.lzh"});
    for (const File& file : SampleFiles()) {
        EXPECT_NE(list.out.find(file.name), std::string::npos) << list.out << list.err;
    }
    EXPECT_EQ(list.err, "");
    const CommandResult test = Tool("jlha", dir.path, {"t", "samples.lzh"});
    EXPECT_EQ(test.err, "");
    EXPECT_EQ(test.out.find("rror"), std::string::npos) << test.out;
    ExpectExtractsSamples(dir, "jlha", {"xq", "samples.lzh"});
}

// A YM5 file of `frames` frames at 50 Hz with empty texts, built by hand.
Bytes HandBuiltYm5(std::uint32_t frames) {
    Bytes ym{'Y', 'M', '5', '!', 'L', 'e', 'O', 'n', 'A', 'r', 'D', '!'};
    auto be = [&ym](std::uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
            ym.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    be(frames, 4);                  // frame count
    be(1, 4);                       // attributes: interleaved
    be(0, 2);                       // digidrums
    be(2000000, 4);                 // YM clock
    be(50, 2);                      // player rate
    be(0, 4);                       // loop frame
    be(0, 2);                       // extra data
    ym.insert(ym.end(), {0, 0, 0}); // title, author, comment
    const Bytes registers = RegisterLikeData(frames, 3);
    ym.insert(ym.end(), registers.begin(), registers.end());
    ym.insert(ym.end(), {'E', 'n', 'd', '!'});
    return ym;
}

// Seconds of sound in a PCM WAV file.
double WavSeconds(const Bytes& wav) {
    auto le = [&wav](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | wav.at(at + static_cast<std::size_t>(i));
        }
        return value;
    };
    const std::uint32_t channels = le(22, 2);
    const std::uint32_t rate = le(24, 4);
    const std::uint32_t bits = le(34, 2);
    for (std::size_t at = 12; at + 8 <= wav.size(); at += 8 + le(at + 4, 4)) {
        if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a') {
            return static_cast<double>(le(at + 4, 4)) / (rate * channels * bits / 8.0);
        }
    }
    ADD_FAILURE() << "no data chunk";
    return 0;
}

TEST(OutsideReaders, Ym2wavPlaysAYmFilePackedTheWayTheConverterPacksIt) {
    REQUIRE_TOOL("ym2wav");
    TempDir dir;
    constexpr std::uint32_t kFrames = 250;
    WriteBytes(dir.path / "!!tmpym.bin", HandBuiltYm5(kFrames));
    const CommandResult pack = Lha(dir.path, {"m", "-m", "-h0", "-n2", "./song.ym", "!!tmpym.bin"});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    const CommandResult play = Tool("ym2wav", dir.path, {"song.ym", "song.wav"});
    ASSERT_EQ(play.exitCode, 0) << play.out << play.err;
    // ym2wav renders blocks of 1,024 samples at 44.1 kHz and finishes the
    // block after the last frame, so its WAV runs on by up to two blocks.
    const double seconds = WavSeconds(ReadBytes(dir.path / "song.wav"));
    EXPECT_GE(seconds, kFrames / 50.0);
    EXPECT_LT(seconds, kFrames / 50.0 + 2 * 1024 / 44100.0);
}

// Archives written by jlha: methods -lh5- to -lh7-, header levels 0 to 2.
TEST(OutsideWriters, KovaxLhaExtractsWhatJlhaWrites) {
    REQUIRE_TOOL("jlha");
    const char* switches[] = {"a0o5q", "a0o6q", "a0o7q", "a1o5q", "a2o5q"};
    for (const char* add : switches) {
        SCOPED_TRACE(add);
        TempDir dir;
        std::vector<std::string> args{add, "made.lzh"};
        for (const File& file : SampleFiles()) {
            WriteBytes(dir.path / file.name, file.content);
            args.push_back(file.name);
        }
        Tool("jlha", dir.path, args);
        TempDir out;
        fs::copy_file(dir.path / "made.lzh", out.path / "made.lzh");
        const CommandResult r = Lha(out.path, {"x", "made.lzh"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const File& file : SampleFiles()) {
            EXPECT_EQ(ReadBytes(out.path / file.name), file.content) << file.name;
        }
    }
}

// Level-1 and level-2 archives built byte by byte, one stored and one -lh5-
// member each; lhasa's verdict shows that the hand-built headers are right.
TEST(OutsideWriters, KovaxLhaExtractsLevel1And2ArchivesThatLhasaAccepts) {
    REQUIRE_TOOL("lhasa");
    const Bytes song = RegisterLikeData(400, 8);
    HandMember stored = StoredMember("notes.txt", {'n', 'o', 't', 'e', 's'});
    stored.directory = "docs";
    HandMember packed = StoredMember("song.bin", song);
    packed.method = "-lh5-";
    packed.packed = lzh::EncodeLh5(song);
    for (int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes archive;
        for (const HandMember& hand : {stored, packed}) {
            const Bytes member = level == 1 ? Level1Member(hand) : Level2Member(hand);
            archive.insert(archive.end(), member.begin(), member.end());
        }
        archive.push_back(0);
        TempDir dir;
        WriteBytes(dir.path / "hand.lzh", archive);
        const CommandResult verdict = Tool("lhasa", dir.path, {"t", "hand.lzh"});
        ASSERT_EQ(verdict.exitCode, 0) << verdict.out << verdict.err;
        ASSERT_NE(verdict.out.find("docs/notes.txt"), std::string::npos) << verdict.out;

        const CommandResult r = Lha(dir.path, {"x", "hand.lzh"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBytes(dir.path / "notes.txt"), stored.packed);
        EXPECT_EQ(ReadBytes(dir.path / "song.bin"), song);
    }
}

} // namespace
} // namespace kovax::test
