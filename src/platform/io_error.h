// A failed file operation. It carries the exit code that ends the run and the
// text of the one-line report; nothing below main() prints it or exits.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kovax::platform {

// Exit codes of the file-failure rule that are not errno values.
inline constexpr int kExitShortRead = 100;  // a read delivered fewer bytes than asked
inline constexpr int kExitShortWrite = 101; // a write stored fewer bytes (a full disk)
inline constexpr int kExitNoFile = 2;       // no such file
inline constexpr int kExitNoPath = 3;       // a directory on the way is missing
inline constexpr int kExitDenied = 5;       // access denied

class IoError : public std::exception {
public:
    IoError(int code, std::string what) : code_(code), what_(std::move(what)) {}

    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_;         // the run's exit code, 1..255
    std::string what_; // what failed and on which file, e.g. "read past the end of song.xm"
};

// The exit code for an errno value reported while working on `name`.
// ENOENT is 2 for a missing file but 3 when the directory the name lies in is missing.
int ExitCodeForErrno(int err, const std::string& name);

// Throws the IoError for errno value `err` with the report "<action> <name>".
[[noreturn]] void ThrowErrno(int err, const std::string& action, const std::string& name);

// The same for an operation on `path` that the report names `shown` (the
// output as the user gave it, for a file of the run's own beside it, say);
// the exit code comes from `path`.
[[noreturn]] void ThrowErrno(int err, const std::string& action, const std::string& path,
                             const std::string& shown);

// Throws error 100 for a read past the end of the file `name`: the input ends early.
[[noreturn]] void ThrowReadPastEnd(std::string_view name);

} // namespace kovax::platform
