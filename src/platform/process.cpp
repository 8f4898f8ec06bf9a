#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kovax::platform {

namespace {

// The start's attributes: the program's first signal mask, when there is a guard.
struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    explicit SpawnAttributes(const SignalGuard* guard) {
        ::posix_spawnattr_init(&attributes);
        if (guard != nullptr) {
            ::posix_spawnattr_setsigmask(&attributes, &guard->OriginalMask());
            ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        }
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Waits until `child` has ended without reaping it: until it is reaped, its
// id cannot pass to another process, so a signal's clean-up may still kill it.
int WaitForEnd(pid_t child) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

ChildResult RunChild(const std::string& path, const std::vector<std::string>& argv,
                     SignalGuard* guard) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    ChildResult result;
    pid_t child = 0;
    {
        const SpawnAttributes spawn(guard);
        const std::optional<SignalGuard::Held> held = HoldIf(guard);
        // posix_spawn reports a failed exec of the program as its own result.
        const int err =
            ::posix_spawn(&child, path.c_str(), nullptr, &spawn.attributes, args.data(), environ);
        if (err != 0) {
            result.startError = err;
            return result;
        }
        if (held) {
            guard->RememberChild(*held, child);
        }
    }
    const int waitError = WaitForEnd(child);
    int status = 0;
    {
        const std::optional<SignalGuard::Held> held = HoldIf(guard);
        if (waitError == 0) {
            ::waitpid(child, &status, 0);
        }
        if (held) {
            guard->ForgetChild(*held);
        }
    }
    if (waitError != 0) {
        result.startError = waitError;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace kovax::platform
