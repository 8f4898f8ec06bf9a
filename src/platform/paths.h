// Path helpers. Names are used whole: nothing here shortens a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovax::platform {

// The directory part of `path`: "." for a bare name, "/" for a name in the root.
std::string DirName(std::string_view path);

// The last component of `path` ("a/b/c.ym" gives "c.ym"; a trailing "/" gives "").
std::string BaseName(std::string_view path);

// `dir` and `name` joined by one "/" (none added when `dir` already ends in "/").
std::string JoinPath(std::string_view dir, std::string_view name);

// The entries of a PATH value split at ":"; an empty entry means the current
// directory, ".", as it does for every POSIX program.
std::vector<std::string> SearchPathEntries(std::string_view path);

// The first `name` along `path` that this user may execute, or "" when none is.
std::string FindOnSearchPath(std::string_view name, std::string_view path);

// True for a regular file (links followed) that this user may execute.
bool IsExecutableFile(const std::string& path);

// True for a regular file (links followed).
bool IsRegularFile(const std::string& path);

// True when something of that name exists (links not followed).
bool PathExists(const std::string& path);

// True when both names exist and are one file (the same device and inode,
// links followed): a hard link, a symbolic link or another spelling of a path.
bool SameFile(const std::string& a, const std::string& b);

// The name a write to `path` reaches: each symbolic link of the last component
// replaced by what it points to (a relative target counts from the link's
// directory), also when the last link dangles. Any other name stays as it is.
std::string FollowLinks(const std::string& path);

// The directory holding the running executable, or "" when it cannot be found.
std::string ExecutableDirectory();

} // namespace kovax::platform
