// What SIGINT, SIGTERM or SIGHUP leave behind of a run: nothing. The guard
// blocks the three signals in every thread of the program and waits for them
// in a thread of its own, so that no handler runs in the middle of the run and
// no state is shared with one. When a signal comes, the guard kills the child
// process the run has started and waits for it, removes every file and folder
// the run made and has not yet put in its final place, and ends the program
// with that signal, as it would have ended without the guard. A signal the
// program was started with ignored (nohup, a background job) stays ignored.
//
// SIGKILL cannot be caught: after it, what the run made stays where it was made.
#pragma once

#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kovax::platform {

class SignalGuard {
public:
    // A step of the run that the clean-up never cuts in two: while it is held,
    // a signal's clean-up waits. Remembering and forgetting take it as proof.
    using Held = std::unique_lock<std::mutex>;

    // Make it first in main(), before any other thread or child exists: they
    // take the blocked signals from the thread that starts them.
    SignalGuard();
    // Unblocks the signals in this thread: one that comes later ends the
    // program as usual (the waiting thread, left to the end of the program
    // with nothing to remove, ends it the same way if the signal goes to it).
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    [[nodiscard]] Held Hold();

    // A file or folder (with all it holds) that a signal removes, from the
    // step that made it until the step that removes it or gives it its place.
    void Remember(const Held& held, const std::string& path);
    void Forget(const Held& held, const std::string& path);

    // The child process that a signal kills and waits for, from the step that
    // starts it until the step that reaps it.
    void RememberChild(const Held& held, pid_t child);
    void ForgetChild(const Held& held);

    // The signal mask the program began with, for the children it starts.
    const sigset_t& OriginalMask() const;

    struct State; // shared with the waiting thread, which may outlive the guard

private:
    std::shared_ptr<State> state_;
};

// The guard's lock when there is a guard, else nothing: for the steps that
// run with a guard in the program and without one in tests.
std::optional<SignalGuard::Held> HoldIf(SignalGuard* guard);

} // namespace kovax::platform
