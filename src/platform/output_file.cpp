#include "platform/output_file.h"

#include "platform/io_error.h"
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovax::platform {

namespace {

constexpr const char* kAction = "cannot create";
constexpr mode_t kPermissionBits = 0777; // set-ID bits are not carried: a write clears them too

[[noreturn]] void Refuse(int err, const std::string& path, const std::string& given) {
    ThrowErrno(err, kAction, path, given);
}

// The longest file name the folder `dir` takes.
std::size_t NameMax(const std::string& dir) {
    const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// A rename over another user's file in a sticky folder (/tmp) is refused
// unless this user owns the folder or may do anything (root).
bool StickyForbids(const struct stat& file, const std::string& dir) {
    struct stat folder {};
    const uid_t me = ::geteuid();
    return ::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
           file.st_uid != me && folder.st_uid != me && me != 0;
}

} // namespace

OutputTarget CheckOutput(const std::string& given) {
    OutputTarget target{given, FollowLinks(given)};
    const std::string& path = target.path;
    const std::string dir = DirName(path);
    if (path.size() >= PATH_MAX || dir.size() + 1 + kPrivateNameRoom >= PATH_MAX) {
        Refuse(ENAMETOOLONG, path, given);
    }
    const std::string name = BaseName(path);
    if (name.empty()) {
        // Only a directory's name ends in "/": open() says which error the
        // kernel gives such an output (it never creates a file for it).
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        const int err = fd < 0 ? errno : EISDIR;
        if (fd >= 0) {
            ::close(fd);
        }
        Refuse(err, path, given);
    }
    if (name.size() > NameMax(dir)) {
        Refuse(ENAMETOOLONG, path, given);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            Refuse(errno, path, given); // a loop on the way, a file where a folder should be
        }
        return target; // a new file: making the run's folder tells whether it can be
    }
    if (S_ISLNK(st.st_mode)) {
        Refuse(ELOOP, path, given); // still a link after as many as the kernel follows
    }
    if (S_ISDIR(st.st_mode)) {
        Refuse(EISDIR, path, given);
    }
    if (!S_ISREG(st.st_mode)) {
        throw IoError(kExitDenied, std::string(kAction) + " " + given + " (Not a regular file)");
    }
    if (::access(path.c_str(), W_OK) != 0) {
        Refuse(errno, path, given);
    }
    if (StickyForbids(st, dir)) {
        Refuse(EPERM, path, given);
    }
    return target;
}

void ReplaceOutput(const std::string& complete, const OutputTarget& target) {
    struct stat old {};
    if (::lstat(target.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Owner and group first: a change of owner clears the mode's set-ID bits.
        // A user who may not give the file away keeps at least its group if
        // a member of it; failing that, the new file keeps the user's own.
        if (::lchown(complete.c_str(), old.st_uid, old.st_gid) != 0 &&
            ::lchown(complete.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // nothing more to try
        }
        if (::chmod(complete.c_str(), old.st_mode & kPermissionBits) != 0) {
            Refuse(errno, target.path, target.given);
        }
    }
    if (::rename(complete.c_str(), target.path.c_str()) != 0) {
        Refuse(errno, target.path, target.given);
    }
}

} // namespace kovax::platform
