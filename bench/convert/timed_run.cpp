/*
 * Starts each program directly, without a shell, and times it on a steady clock from just before
 * the spawn until the child has been reaped. Failure travels as a negative number: TimedSteps()
 * passes it on, so callers must test the sign before using a time.
 */
#include "timed_run.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kovax::bench {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

double Timed(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // posix_spawn takes non-const pointers but does not change the strings; they still belong
        // to `argv`.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int err = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double TimedSteps(const std::vector<std::vector<std::string>>& steps) {
    double total = 0;
    for (const auto& step : steps) {
        const double t = Timed(step);
        if (t < 0) {
            // The steps after a failed one are not run.
            return -1;
        }
        total += t;
    }
    return total;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count takes the mean of the middle pair: 1, 2, 4, 9 gives 3.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace kovax::bench
