/*
 * Turns an errno value into the run's exit code and throws it with a one-line report. Both
 * ThrowErrno forms end in the one that takes `path` and `shown`: the first decides the code, the
 * second appears in the text.
 */
#include "platform/io_error.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kovax::platform {

namespace {

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int ExitCodeForErrno(int err, const std::string& name) {
    switch (err) {
    case ENOENT:
        // If "a/b.xm" is not found, the folder "a" is looked up: 2 when it exists, 3 when it does
        // not.
        return DirectoryExists(DirName(name)) ? kExitNoFile : kExitNoPath;
    case ENOTDIR:
        return kExitNoPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kExitDenied;
    case ENOSPC:
    case EDQUOT:
        return kExitShortWrite;
    // ELOOP, for one, passes through as 40.
    default:
        // Exit codes are one byte; every errno value Linux defines fits.
        return (err > 0 && err < 256) ? err : 1;
    }
}

void ThrowErrno(int err, const std::string& action, const std::string& name) {
    ThrowErrno(err, action, name, name);
}

void ThrowErrno(int err, const std::string& action, const std::string& path,
                const std::string& shown) {
    int code = ExitCodeForErrno(err, path);
    std::string report = action + " " + shown;
    // A full disk is reported without the system's error text in brackets.
    if (code != kExitShortWrite) {
        report += " (";
        report += std::strerror(err);
        report += ")";
    }
    throw IoError(code, report);
}

void ThrowReadPastEnd(std::string_view name) {
    throw IoError(kExitShortRead, "read past the end of " + std::string(name));
}

} // namespace kovax::platform
