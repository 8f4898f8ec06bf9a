// Where the YM corpus lies, for the tests and the benchmarks that use it.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace kovax::test {

// $KOVAX_YM_CORPUS, else ../shared/ym-corpus beside the source tree `sourceDir`.
inline std::filesystem::path YmCorpusDir(const std::filesystem::path& sourceDir) {
    const char* env = std::getenv("KOVAX_YM_CORPUS");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    return sourceDir / ".." / "shared" / "ym-corpus";
}

} // namespace kovax::test
