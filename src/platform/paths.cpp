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
    return std::string(path.substr(0, end + 1));
}

std::string BaseName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

std::vector<std::string> SearchPathEntries(std::string_view path) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            entries.emplace_back(path.substr(start, end - start));
        }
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
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return "";
    }
    return DirName(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

} // namespace kovax::platform
