/*
 * Runs programs for end-to-end tests and supplies the inputs and checks around them. Lha() and
 * Tool() both fill a Command, the program first and its arguments after it, and pass it to
 * RunCommand(). ExpectSuccess() and ExpectFailure() judge the CommandResult by its exit code and
 * the whole of standard error, so one extra line there fails a test. Put() and HandBuiltArchive()
 * fix the times of what they make.
 */
#include "tools/kovax-lha/lha_cli.h"

#include "tools/ym_corpus.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kovax::test {

namespace fs = std::filesystem;

namespace {

std::string FindOnPath(const std::string& name) {
    std::string found = FindTool(name);
    // An empty result means not found; throwing here keeps an empty program name out of argv.
    if (found.empty()) {
        throw std::runtime_error(name + " is not on PATH");
    }
    return found;
}

} // namespace

CommandResult Lha(const fs::path& cwd, const std::vector<std::string>& args, int timeoutSeconds) {
    Command command;
    command.argv.push_back(KOVAX_LHA_EXE);
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.cwd = cwd;
    command.env["TZ"] = "UTC";
    command.timeoutSeconds = timeoutSeconds;
    return RunCommand(command);
}

CommandResult Tool(const std::string& name, const fs::path& cwd,
                   const std::vector<std::string>& args) {
    Command command;
    command.argv.push_back(FindOnPath(name));
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.cwd = cwd;
    command.env["TZ"] = "UTC";
    return RunCommand(command);
}

void SetMtime(const fs::path& path, std::time_t mtime) {
    // The first entry is the access time, the second the modification time, both in whole seconds.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path.string());
    }
}

void Put(const fs::path& file, const Bytes& content) {
    WriteBytes(file, content);
    // Must follow the write, which itself sets the modification time to now.
    SetMtime(file, kFixedTime);
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path CorpusDir() {
    return YmCorpusDir(KOVAX_SOURCE_DIR);
}

void ExpectSuccess(const CommandResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

void ExpectFailure(const CommandResult& r, const std::string& message, int exitCode) {
    EXPECT_EQ(r.exitCode, exitCode);
    EXPECT_EQ(r.err, "kovax-lha: " + message + "\n");
}

Bytes HandBuiltArchive() {
    HandMember a = StoredMember("a.txt", {'h', 'e', 'l', 'l', 'o'});
    // In bits 01100 100010 11100: hour 12, minute 34 and 28 units of two seconds.
    a.dosTime = 0x645C; // 12:34:56
    HandMember b = StoredMember("b.txt", {'o', 'k'});
    b.directory = "docs";
    b.unixTime = 1735689600; // 2025-01-01 00:00:00 UTC
    return Concat({Level0Member(a), Level2Member(b), Bytes{0}});
}

} // namespace kovax::test
