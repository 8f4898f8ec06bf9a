// Helpers for end-to-end tests: temporary directories, running a built program
// with scripted standard input and a chosen environment, and small file utilities.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovax::test {

// A fresh directory under the system's temporary directory, removed with its
// contents (read-only parts included) when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The working directory is `dir` while this lives.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path before_; // the working directory to go back to
};

struct Command {
    std::vector<std::string> argv;    // argv[0] is the program path
    std::filesystem::path cwd;        // working directory of the child ("" keeps ours)
    std::optional<std::string> input; // standard input; nullopt gives an empty input
    bool closeStdin = false;          // start the child with descriptor 0 closed
    std::map<std::string, std::optional<std::string>> env; // set (value) or unset (nullopt)
    int timeoutSeconds = 300;                              // the child is killed after this long
    // Run the child as the user "nobody" when we are root, so that file
    // permissions apply to it (root is never denied access).
    bool unprivileged = false;
    // Limit the size of files the child writes (bytes); a write beyond fails
    // with EFBIG instead of raising SIGXFSZ.
    std::optional<std::uint64_t> fileSizeLimit;
    // With `fileSizeLimit`: leave SIGXFSZ as a new process has it, so that a
    // write beyond the limit kills a child that does not ignore the signal itself.
    bool defaultFileSizeSignal = false;
    // Limit the child's address space (bytes), as `ulimit -v` does.
    std::optional<std::uint64_t> addressSpaceLimit;
    // Called with the child's process id while it runs, on a thread of its
    // own (to signal it at a chosen moment, say); the child is not reaped
    // before it returns, so the id stays the child's.
    std::function<void(int pid)> whileRunning;
};

struct CommandResult {
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
    int exitCode = -1; // exit status, or -1 when the child did not exit normally
    int signal = 0;    // the signal that ended the child, 0 if none
};

CommandResult RunCommand(const Command& command);

// The smallest address-space limit, in steps of 256 KB up to 64 MB, under
// which `probe` (a run that needs little more than the program's start, such
// as its usage text) exits with 0; 0 when none does. What a program needs to
// start differs between compilers and builds: a test that must run out of
// memory just after the start sets its limit from this.
std::uint64_t StartingAddressSpace(Command probe);

// The user id the tests' children run as when `unprivileged` is set.
inline constexpr unsigned kNobody = 65534;

// The path of `name` found as an executable on PATH, or "" when it is not.
std::string FindTool(const std::string& name);

// True when `name` is found as an executable on PATH.
bool HaveTool(const std::string& name);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& file, const std::string& text);

} // namespace kovax::test
