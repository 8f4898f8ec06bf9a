/*
 * Spawns a program in a given directory, waits for it, and collects its time, exit status, peak
 * memory and optionally its error text. RunMeasuringMemory() wraps the command in GNU time and
 * goes through RunChild() with capture on, then cuts the memory figure out of the captured text. A
 * program that cannot be started is reported through the returned defaults, while a failure to
 * create the capture file throws.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kovax::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the file `fd` from its start to its end.
std::string ReadBack(int fd) {
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
    // offset stands after the child's output and must be rewound first.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char piece[4096];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got <= 0) {
            break;
        }
        text.append(piece, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace

ChildRun RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                  bool captureErrors) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // Standard error goes to an unnamed temporary file: a pipe could fill up
    // while the child runs and nobody reads it.
    char pattern[] = "/tmp/lh5_bench-errors-XXXXXX";
    const int errors = captureErrors ? ::mkstemp(pattern) : -1;
    if (captureErrors && errors < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    // Unlinking at once leaves no file behind on any path; the data lives until the last
    // descriptor is closed.
    if (errors >= 0) {
        ::unlink(pattern);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The directory changes before the exec, so a relative argv[0] is looked up from `cwd`, not
    // from the caller's directory.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    ChildRun run;
    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    const int spawned =
        ::posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (errors >= 0) {
            ::close(errors);
        }
        // `exited` is still false here, so Succeeded() rejects the run.
        return run;
    }
    int status = 0;
    struct rusage usage {};
    // A signal can interrupt the wait; without the retry, `status` and `usage` would be read
    // unfilled.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.exited = WIFEXITED(status);
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    if (errors >= 0) {
        run.errors = ReadBack(errors);
        ::close(errors);
    }
    return run;
}

ChildRun RunMeasuringMemory(const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& time) {
    if (time.empty()) {
        return RunChild(argv, cwd);
    }
    // GNU time writes the line after the child's own standard error.
    constexpr const char* kMark = "lh5_bench peak KB ";
    constexpr const char* kFormat = "lh5_bench peak KB %M";
    std::vector<std::string> command{time, "-f", kFormat};
    command.insert(command.end(), argv.begin(), argv.end());
    ChildRun run = RunChild(command, cwd, true);
    // The last match counts, since the program's own output comes earlier and could hold the same
    // text. If there is none, the figure from wait4() stays.
    const std::size_t at = run.errors.rfind(kMark);
    if (at != std::string::npos) {
        // atol() stops at the newline: "lh5_bench peak KB 1234" gives 1234.
        run.peakKb = std::atol(run.errors.c_str() + at + std::strlen(kMark));
        run.errors.erase(at);
    }
    return run;
}

} // namespace kovax::bench
