// A directory of one run's own, for the files it writes before they get their
// final name: created afresh (mode 0700, a name no other run can take) beside
// the final file, so that the last rename never crosses file systems, and
// removed with whatever it still holds when the object goes.
#pragma once

#include <string>

namespace kovax::platform {

class PrivateDirectory {
public:
    // Creates ".kovax-XXXXXX" in `parent`; a failure throws IoError.
    explicit PrivateDirectory(const std::string& parent);
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    ~PrivateDirectory();

    const std::string& Path() const { return path_; }

private:
    std::string path_; // the directory, as created
};

} // namespace kovax::platform
