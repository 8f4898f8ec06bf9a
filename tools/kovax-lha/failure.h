// The two ways a run of kovax-lha fails. Both end in main(), which prints the
// message once and exits with 1; a UsageError adds the usage text.
#pragma once

#include <stdexcept>
#include <string>

namespace kovax::lha {

// Anything that stops a command: a file that cannot be read, a member that
// cannot be written, a name that is refused.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line that does not say what to do.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kovax::lha
