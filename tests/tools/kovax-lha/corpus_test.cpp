// Real YM files packed by the classic DOS and Atari tools, when the corpus is
// at hand: kovax-lha must unpack every one to the bytes that lhasa got.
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

} // namespace
} // namespace kovax::test
