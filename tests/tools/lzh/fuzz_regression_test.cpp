// Replays the fuzz seed corpus and every input that a fuzz target ever
// failed on through the same harness the fuzz targets run.
#include "harness.h"
#include "support/run_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::fuzz {
namespace {

namespace fs = std::filesystem;

using Harness = std::optional<std::string> (*)(std::span<const std::uint8_t>);

// Runs `harness` on every file of fuzz/corpus/<target>/ and of
// tests/tools/lzh/fuzz_findings/<target>/; gives how many it ran.
int Replay(const std::string& target, Harness harness) {
    int inputs = 0;
    for (const fs::path& dir :
         {fs::path(KOVAX_SOURCE_DIR) / "fuzz" / "corpus" / target,
          fs::path(KOVAX_SOURCE_DIR) / "tests" / "tools" / "lzh" / "fuzz_findings" / target}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::vector<std::uint8_t> input = test::ReadBytes(entry.path());
            const std::optional<std::string> problem = harness(input);
            EXPECT_FALSE(problem) << entry.path() << ": " << problem.value_or("");
            ++inputs;
        }
    }
    return inputs;
}

TEST(FuzzRegression, Lh5Decode) {
    EXPECT_GT(Replay("lh5_decode_fuzz", DecodeInput), 0);
}

TEST(FuzzRegression, LhaArchive) {
    EXPECT_GT(Replay("lha_archive_fuzz", ArchiveInput), 0);
}

TEST(FuzzRegression, Lh5RoundTrip) {
    EXPECT_GT(Replay("lh5_roundtrip_fuzz", RoundTripInput), 0);
}

} // namespace
} // namespace kovax::fuzz
