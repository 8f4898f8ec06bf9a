#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <pthread.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kovax::platform {

// What the waiting thread and the steps of the run share; every field but the
// two masks only under `mutex`.
struct SignalGuard::State {
    std::mutex mutex;                   // held by every step the clean-up must not cut
    std::vector<std::string> leftovers; // what a signal removes, in the order it was made
    pid_t child = 0;                    // the running child, 0 when there is none
    sigset_t watched{};                 // the signals waited for: the three, less those ignored
    sigset_t original{};                // the signal mask before the guard
};

namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool Ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Kills and reaps the child, removes the leftovers, and ends the program with
// `signal`. The caller holds the lock and never gives it back: no step of the
// run goes on.
[[noreturn]] void CleanUpAndDie(SignalGuard::State& state, int signal) {
    if (state.child > 0) {
        // Everything the child writes lies in what is removed below, so it
        // need not finish anything: it is killed, and reaped.
        ::kill(state.child, SIGKILL);
        while (::waitpid(state.child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Every step that adds or takes away a name in what is removed holds the
    // lock, which this thread has; a second try is for what no step foresaw.
    constexpr int kTries = 3;
    for (auto it = state.leftovers.rbegin(); it != state.leftovers.rend(); ++it) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            std::error_code error; // nothing is left to report to
            if (std::filesystem::remove_all(*it, error) != static_cast<std::uintmax_t>(-1)) {
                break;
            }
        }
    }
    // The signal again, now with its default action: the program ends as the
    // signal ends it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_kill(::pthread_self(), signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal); // not reached
}

// The waiting thread: one signal ends the program.
void Watch(const std::shared_ptr<SignalGuard::State>& state) {
    int signal = -1;
    while (signal < 0) {
        signal = ::sigwaitinfo(&state->watched, nullptr); // -1: interrupted
    }
    SignalGuard::Held held(state->mutex);
    static_cast<void>(held.release()); // kept locked to the end
    CleanUpAndDie(*state, signal);
}

// The waiting thread's start: it owns the copy of the state it was given.
void* StartWatching(void* given) {
    const std::unique_ptr<std::shared_ptr<SignalGuard::State>> state(
        static_cast<std::shared_ptr<SignalGuard::State>*>(given));
    Watch(*state);
    return nullptr;
}

// The waiting thread needs little stack (a wait, then removals), and a small
// one leaves room under a tight address-space limit (`ulimit -v`), where a
// thread of the usual 8 MB could not be had at all.
constexpr std::size_t kWatchStackBytes = 256 * 1024;

} // namespace

SignalGuard::SignalGuard() : state_(std::make_shared<State>()) {
    sigemptyset(&state_->watched);
    bool any = false;
    for (const int signal : kGuardedSignals) {
        if (!Ignored(signal)) {
            sigaddset(&state_->watched, signal);
            any = true;
        }
    }
    ::pthread_sigmask(SIG_BLOCK, &state_->watched, &state_->original);
    if (!any) {
        return;
    }
    // Never joined: waking and joining it would cost each run a thread
    // switch, and it holds the state it needs. The program's end ends it.
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(
        &attributes,
        std::max<std::size_t>(kWatchStackBytes, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto given = std::make_unique<std::shared_ptr<State>>(state_);
    pthread_t thread{};
    if (::pthread_create(&thread, &attributes, StartWatching, given.get()) == 0) {
        static_cast<void>(given.release()); // the thread's own now
    } else {
        // Without a thread to wait for them, the signals act as they would
        // without the guard: the run goes on unguarded rather than not at all.
        ::pthread_sigmask(SIG_SETMASK, &state_->original, nullptr);
    }
    ::pthread_attr_destroy(&attributes);
}

SignalGuard::~SignalGuard() {
    ::pthread_sigmask(SIG_SETMASK, &state_->original, nullptr);
}

SignalGuard::Held SignalGuard::Hold() {
    return Held(state_->mutex);
}

void SignalGuard::Remember(const Held&, const std::string& path) {
    state_->leftovers.push_back(path);
}

void SignalGuard::Forget(const Held&, const std::string& path) {
    std::erase(state_->leftovers, path);
}

void SignalGuard::RememberChild(const Held&, pid_t child) {
    state_->child = child;
}

void SignalGuard::ForgetChild(const Held&) {
    state_->child = 0;
}

const sigset_t& SignalGuard::OriginalMask() const {
    return state_->original;
}

std::optional<SignalGuard::Held> HoldIf(SignalGuard* guard) {
    return guard != nullptr ? std::optional(guard->Hold()) : std::nullopt;
}

} // namespace kovax::platform
