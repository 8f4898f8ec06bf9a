// Starting a child program with an argument vector (never through a shell) and
// waiting for it.
#pragma once

#include <string>
#include <vector>

namespace kovax::platform {

struct ChildResult {
    int startError = 0;    // errno of a start that failed; 0 when the child ran
    bool exited = false;   // the child ended through exit()
    int exitStatus = 0;    // its exit status when `exited`
    bool signaled = false; // the child was ended by a signal
    int signal = 0;        // that signal when `signaled`
};

// Runs `path` with `argv` (argv[0] included) and waits for that child to end.
ChildResult RunChild(const std::string& path, const std::vector<std::string>& argv);

} // namespace kovax::platform
