// Running kovax-lha and the outside LHA tools in a test's directory, and what
// the end-to-end tests of kovax-lha share.
#pragma once

#include "support/run_command.h"
#include "tools/lzh/lha_fixtures.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kovax::test {

// The fixed time stamp of the files that tests pack: 2025-01-01 12:34:56 UTC.
inline constexpr std::time_t kFixedTime = 1735734896;

// Runs the built kovax-lha in `cwd` with TZ=UTC, so that DOS stamps are stable;
// it is killed after `timeoutSeconds`.
CommandResult Lha(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                  int timeoutSeconds = 300);

// Runs the program `name` found on PATH in `cwd`.
CommandResult Tool(const std::string& name, const std::filesystem::path& cwd,
                   const std::vector<std::string>& args);

// Sets the modification time of `path`.
void SetMtime(const std::filesystem::path& path, std::time_t mtime);

// Writes a file with the fixed time stamp.
void Put(const std::filesystem::path& file, const Bytes& content);

// The names of the regular files in `dir`, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// The YM corpus directory ($KOVAX_YM_CORPUS, else beside the source tree).
std::filesystem::path CorpusDir();

// Exit code 0 and nothing on standard error.
void ExpectSuccess(const CommandResult& r);

// One line "kovax-lha: MESSAGE" on standard error, and exit code 1 (101 for
// a write that found the disk full).
void ExpectFailure(const CommandResult& r, const std::string& message, int exitCode = 1);

// Two stored members built by hand, so that every listed number is known:
// "a.txt" ("hello", level 0, 2025-01-01 12:34:56) and "docs/b.txt" ("ok",
// level 2, 2025-01-01 00:00:00 UTC); then the end byte.
Bytes HandBuiltArchive();

} // namespace kovax::test
