#include "tools/kovax-lha/lha_cli.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::test {

namespace fs = std::filesystem;

namespace {

std::string FindOnPath(const std::string& name) {
    std::string found = FindTool(name);
    if (found.empty()) {
        throw std::runtime_error(name + " is not on PATH");
    }
    return found;
}

} // namespace

CommandResult Lha(const fs::path& cwd, const std::vector<std::string>& args) {
    Command command;
    command.argv.push_back(KOVAX_LHA_EXE);
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.cwd = cwd;
    command.env["TZ"] = "UTC";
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
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path.string());
    }
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::path CorpusDir() {
    const char* env = std::getenv("KOVAX_YM_CORPUS");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    return fs::path(KOVAX_SOURCE_DIR) / ".." / "shared" / "ym-corpus";
}

} // namespace kovax::test
