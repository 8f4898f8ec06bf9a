#include "platform/private_directory.h"

#include "platform/io_error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kovax::platform {

PrivateDirectory::PrivateDirectory(const std::string& parent) {
    const std::string pattern = JoinPath(parent, ".kovax-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        ThrowErrno(errno, "cannot create", pattern);
    }
    path_ = name.data();
}

PrivateDirectory::~PrivateDirectory() {
    std::error_code ignored; // nothing to report: the run's own leftovers
    std::filesystem::remove_all(path_, ignored);
}

} // namespace kovax::platform
