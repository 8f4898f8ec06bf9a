/*
 * Splits, joins and resolves path names. The splitting and joining functions work on the text
 * alone, while the others ask the file system and give false, an empty string or the name reached
 * so far when a call fails, without throwing an IoError. Those answers hold only for the moment of
 * the call.
 */
#include "platform/paths.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kovax::platform {

std::string DirName(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Keep the root, and collapse repeated slashes before the last component.
    auto end = path.find_last_not_of('/', slash);
    if (end == std::string_view::npos) {
        return "/";
    }
    // For "a//b" the last slash is at 2 and the last other character before it at 0, so the result
    // is "a".
    return std::string(path.substr(0, end + 1));
}

std::string BaseName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    // An empty `dir` gets no slash, which would turn a relative name into one in the root.
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

std::vector<std::string> SearchPathEntries(std::string_view path) {
    std::vector<std::string> entries;
    // An empty value gives no entries at all, whereas the loop below would make it ".".
    if (path.empty()) {
        return entries;
    }
    std::size_t start = 0;
    // `<=` lets a trailing ":" count as an empty entry: for "/bin:" `start` reaches 5, the size,
    // and "." is added after "/bin".
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        entries.emplace_back(end > start ? path.substr(start, end - start) : ".");
        start = end + 1;
    }
    return entries;
}

std::string FindOnSearchPath(std::string_view name, std::string_view path) {
    for (const std::string& dir : SearchPathEntries(path)) {
        std::string candidate = JoinPath(dir, name);
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string FollowLinks(const std::string& path) {
    constexpr int kMaxLinks = 40; // as the kernel allows before ELOOP
    std::string name = path;
    std::vector<char> target(PATH_MAX + 1);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        // A plain file ends the walk, and so does a name that does not exist, which is how the
        // target of a dangling link is returned.
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return name;
        }
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size() - 1);
        if (length <= 0) {
            return name;
        }
        // readlink writes no terminating zero, so the string is built from the length.
        std::string next(target.data(), static_cast<std::size_t>(length));
        // If "d/x" points to "../y", the next name is "d/../y"; an absolute target replaces the
        // whole name.
        name = next.starts_with('/') ? next : JoinPath(DirName(name), next);
    }
    // The name may still be a link after 40 hops; CheckOutput tests for that and refuses it with
    // ELOOP.
    return name;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    // Linux provides this link to the running program, so the result does not depend on how the
    // program was called.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return "";
    }
    return DirName(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

} // namespace kovax::platform
