// Starting a child program with an argument vector (never through a shell) and
// waiting for it.
#pragma once

#include "platform/signals.h"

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
// With a `guard`, a signal that ends the program meanwhile kills the child and
// waits for it first, and the child starts with the signal mask the program
// began with.
ChildResult RunChild(const std::string& path, const std::vector<std::string>& argv,
                     SignalGuard* guard = nullptr);

} // namespace kovax::platform
