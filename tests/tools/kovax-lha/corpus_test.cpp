// Real YM files, when the corpus is at hand: kovax-lha must unpack every song
// that the classic DOS and Atari tools packed to the bytes that lhasa got, and
// every archive it packs itself must come back whole through kovax-lha, lhasa
// and jlha.
#include "support/run_command.h"
#include "tools/kovax-lha/lha_cli.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TEST(YmCorpus, EveryPackedSongExtractsToItsRawBytes) {
    const fs::path corpus = CorpusDir();
    if (!fs::is_directory(corpus / "packed") || !fs::is_directory(corpus / "raw")) {
        GTEST_SKIP() << "no YM corpus at " << corpus << " (set KOVAX_YM_CORPUS)";
    }
    int archives = 0;
    for (const std::string& name : FileNames(corpus / "packed")) {
        SCOPED_TRACE(name);
        const fs::path packed = corpus / "packed" / name;
        const Bytes raw = ReadBytes(corpus / "raw" / (fs::path(name).stem().string() + ".bin"));
        const Bytes archive = ReadBytes(packed);
        if (archive == raw) {
            continue; // stored unpacked in its repository: no archive to read
        }
        ++archives;
        TempDir dir;
        WriteBytes(dir.path / "song.lzh", archive);
        const CommandResult r = Lha(dir.path, {"x", "song.lzh"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> files = FileNames(dir.path);
        ASSERT_EQ(files.size(), 2u);
        const std::string member = files[0] == "song.lzh" ? files[1] : files[0];
        EXPECT_EQ(ReadBytes(dir.path / member), raw) << member;
    }
    EXPECT_GT(archives, 0);
}

// Extracts `archive` in a fresh directory with `argv` (the program first) and
// gives the bytes of `member` it wrote.
Bytes ExtractedBy(const std::string& tool, const std::vector<std::string>& args,
                  const fs::path& archive, const std::string& member) {
    TempDir dir;
    fs::copy_file(archive, dir.path / "song.lzh");
    const CommandResult r = tool == "kovax-lha" ? Lha(dir.path, args) : Tool(tool, dir.path, args);
    EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.out << r.err;
    if (!fs::exists(dir.path / member)) {
        ADD_FAILURE() << tool << " wrote no " << member;
        return {};
    }
    return ReadBytes(dir.path / member);
}

TEST(YmCorpus, EverySongPackedByKovaxLhaReadsBackWithEveryReader) {
    const fs::path corpus = CorpusDir();
    if (!fs::is_directory(corpus / "raw")) {
        GTEST_SKIP() << "no YM corpus at " << corpus << " (set KOVAX_YM_CORPUS)";
    }
    const bool lhasa = HaveTool("lhasa");
    const bool jlha = HaveTool("jlha");
    int songs = 0;
    for (const std::string& name : FileNames(corpus / "raw")) {
        SCOPED_TRACE(name);
        const Bytes raw = ReadBytes(corpus / "raw" / name);
        // Lower-case member names: lhasa writes all-capital DOS names in lower case.
        const std::string member = "song.bin";
        TempDir dir;
        WriteBytes(dir.path / member, raw);
        ASSERT_EQ(Lha(dir.path, {"a", "-m", "-h0", "-n2", "song.lzh", member}).exitCode, 0);
        const fs::path archive = dir.path / "song.lzh";
        EXPECT_EQ(ExtractedBy("kovax-lha", {"x", "song.lzh"}, archive, member), raw);
        if (lhasa) {
            EXPECT_EQ(ExtractedBy("lhasa", {"xf", "song.lzh"}, archive, member), raw);
        }
        if (jlha) {
            EXPECT_EQ(ExtractedBy("jlha", {"xq", "song.lzh"}, archive, member), raw);
        }
        ++songs;
    }
    EXPECT_GT(songs, 0);
}

} // namespace
} // namespace kovax::test
