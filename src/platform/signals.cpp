#include "platform/signals.h"

#include <cerrno>
#include <filesystem>
#include <pthread.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace kovax::platform {

namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kWakeUp = 0x4B4F5641; // the value of the destructor's signal to the thread

bool Ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

SignalGuard::SignalGuard() {
    sigemptyset(&watched_);
    bool any = false;
    for (const int signal : kGuardedSignals) {
        if (!Ignored(signal)) {
            sigaddset(&watched_, signal);
            any = true;
        }
    }
    ::pthread_sigmask(SIG_BLOCK, &watched_, &original_);
    if (any) {
        watcher_ = std::thread([this] { Watch(); });
    }
}

SignalGuard::~SignalGuard() {
    if (watcher_.joinable()) {
        {
            const Held held(mutex_);
            stopping_ = true;
        }
        // Any watched signal wakes the thread; it tells this one by its sender
        // and value (a signal of tkill() looks like one of kill() to it).
        for (const int signal : kGuardedSignals) {
            if (sigismember(&watched_, signal) == 1) {
                union sigval value {};
                value.sival_int = kWakeUp;
                ::pthread_sigqueue(watcher_.native_handle(), signal, value);
                break;
            }
        }
        watcher_.join();
    }
    ::pthread_sigmask(SIG_SETMASK, &original_, nullptr);
}

SignalGuard::Held SignalGuard::Hold() {
    return Held(mutex_);
}

void SignalGuard::Remember(const Held&, const std::string& path) {
    leftovers_.push_back(path);
}

void SignalGuard::Forget(const Held&, const std::string& path) {
    std::erase(leftovers_, path);
}

void SignalGuard::RememberChild(const Held&, pid_t child) {
    child_ = child;
}

void SignalGuard::ForgetChild(const Held&) {
    child_ = 0;
}

void SignalGuard::Watch() {
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&watched_, &info);
        if (signal < 0) {
            continue; // interrupted
        }
        Held held(mutex_);
        if (stopping_ && info.si_code == SI_QUEUE && info.si_pid == ::getpid() &&
            info.si_value.sival_int == kWakeUp) {
            return; // the destructor's wake-up
        }
        held.release(); // kept locked to the end: no step of the run goes on
        CleanUpAndDie(signal);
    }
}

void SignalGuard::CleanUpAndDie(int signal) {
    if (child_ > 0) {
        // Everything the child writes lies in what is removed below, so it
        // need not finish anything: it is killed, and reaped.
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Every step that adds or takes away a name in what is removed holds the
    // lock, which this thread has; a second try is for what no step foresaw.
    constexpr int kTries = 3;
    for (auto it = leftovers_.rbegin(); it != leftovers_.rend(); ++it) {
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

std::optional<SignalGuard::Held> HoldIf(SignalGuard* guard) {
    return guard != nullptr ? std::optional(guard->Hold()) : std::nullopt;
}

} // namespace kovax::platform
