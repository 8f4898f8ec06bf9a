/*
 * Cuts a path down to the name to store, and a stored name down to the name to write. The two
 * directions treat a backslash differently: adding refuses a name that holds one, while extraction
 * takes it as a separator and keeps what follows.
 */
#include "member_name.h"

#include "failure.h"
#include "lzh/lzh.h"
#include "platform/paths.h"

namespace kovax::lha {

std::string MemberNameForFile(const std::string& path) {
    const std::string name = platform::BaseName(path);
    if (name.empty() || name == "." || name == "..") {
        throw Failure("no file name in '" + Printable(path) + "'");
    }
    if (name.size() > lzh::kMaxLevel0NameLength) {
        throw Failure("file name longer than " + std::to_string(lzh::kMaxLevel0NameLength) +
                      " bytes: " + Printable(name));
    }
    if (name.find('\\') != std::string::npos) {
        // A reader on DOS would take the part before it for a directory.
        throw Failure("file name with a backslash: " + Printable(name));
    }
    return name;
}

std::string ExtractionName(const std::string& memberName) {
    // For "DIR\\FILE" the separator is at 3 and the cut gives "FILE"; "dir/" leaves "", which the
    // check below refuses.
    const std::size_t slash = memberName.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? memberName : memberName.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        throw Failure("unsafe member name '" + Printable(memberName) + "' is not extracted");
    }
    return name;
}

std::string Printable(std::string_view name) {
    return lzh::ShownName(name);
}

} // namespace kovax::lha
