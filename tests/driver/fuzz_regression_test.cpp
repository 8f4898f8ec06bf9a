// Replays the conversion fuzz target's seed corpus and every input it ever
// failed on through the harness the fuzz target runs.
#include "convert_harness.h"
#include "support/run_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegression, Convert) {
    int inputs = 0;
    for (const fs::path& dir :
         {fs::path(KOVAX_SOURCE_DIR) / "fuzz/corpus/convert_fuzz",
          fs::path(KOVAX_SOURCE_DIR) / "tests/driver/fuzz_findings/convert_fuzz"}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::optional<std::string> problem = ConvertInput(test::ReadBytes(entry.path()));
            EXPECT_FALSE(problem) << entry.path() << ": " << problem.value_or("");
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

TEST(FuzzRegression, SwitchBytes) {
    EXPECT_EQ(ConvertSwitches(0, 0), std::vector<std::string>{"-nopack"});
    EXPECT_EQ(ConvertSwitches(0xFF, 0x93),
              (std::vector<std::string>{"-nopack", "-ym3b", "-oldmodvib", "-freqtorvik", "-logvol",
                                        "-ddchnxm3", "-ddchnym9", "-nodigi", "-promptauthor"}));
}

} // namespace
} // namespace kovax::fuzz
