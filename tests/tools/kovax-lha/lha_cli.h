// Running kovax-lha and the outside LHA tools in a test's directory.
#pragma once

#include "support/run_command.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kovax::test {

// The fixed time stamp of the files that tests pack: 2025-01-01 12:34:56 UTC.
inline constexpr std::time_t kFixedTime = 1735734896;

// Runs the built kovax-lha in `cwd` with TZ=UTC, so that DOS stamps are stable.
CommandResult Lha(const std::filesystem::path& cwd, const std::vector<std::string>& args);

// Runs the program `name` found on PATH in `cwd`.
CommandResult Tool(const std::string& name, const std::filesystem::path& cwd,
                   const std::vector<std::string>& args);

// Sets the modification time of `path`.
void SetMtime(const std::filesystem::path& path, std::time_t mtime);

// The names of the regular files in `dir`, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// The YM corpus directory ($KOVAX_YM_CORPUS, else beside the source tree).
std::filesystem::path CorpusDir();

} // namespace kovax::test
