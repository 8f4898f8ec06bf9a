// A directory of one run's own, for the files it writes before they get their
// final name: created afresh (mode 0700, a name no other run can take) beside
// the final file, so that the last rename never crosses file systems, and
// removed with whatever it still holds when the object goes. A signal that
// ends the run removes it too (SignalGuard); after SIGKILL it stays, and no
// later run ever takes or needs its name.
#pragma once

#include "platform/signals.h"

#include <string>

namespace kovax::platform {

class PrivateDirectory {
public:
    // Creates ".kovax-XXXXXX" in `parent`, remembered by `guard` when there is
    // one. A failure throws IoError, reported as one to create `shown` (the
    // directory itself when "").
    explicit PrivateDirectory(const std::string& parent, SignalGuard* guard = nullptr,
                              const std::string& shown = "");
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    ~PrivateDirectory();

    const std::string& Path() const { return path_; }

private:
    std::string path_;   // the directory, as created
    SignalGuard* guard_; // removes it on a signal; nullptr when nothing does
};

} // namespace kovax::platform
