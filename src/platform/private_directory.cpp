/*
 * Ties a uniquely named directory on disk to an object's lifetime, keeping the guard's list of
 * leftovers in step with both.
 */
#include "platform/private_directory.h"

#include "platform/io_error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace kovax::platform {

PrivateDirectory::PrivateDirectory(const std::string& parent, SignalGuard* guard,
                                   const std::string& shown)
    : guard_(guard) {
    const std::string pattern = JoinPath(parent, ".kovax-XXXXXX");
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Taken before the directory exists, so that no clean-up falls between making it and
    // remembering it.
    const std::optional<SignalGuard::Held> held = HoldIf(guard_);
    if (::mkdtemp(name.data()) == nullptr) {
        ThrowErrno(errno, "cannot create", pattern, shown.empty() ? pattern : shown);
    }
    path_ = name.data();
    if (held) {
        guard_->Remember(*held, path_);
    }
}

PrivateDirectory::~PrivateDirectory() {
    const std::optional<SignalGuard::Held> held = HoldIf(guard_);
    std::error_code ignored; // nothing to report: the run's own leftovers
    std::filesystem::remove_all(path_, ignored);
    if (held) {
        guard_->Forget(*held, path_);
    }
}

} // namespace kovax::platform
