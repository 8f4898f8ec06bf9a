// Running a program as a child process and measuring it: its wall time, its
// peak memory and, on request, what it wrote to standard error (where
// valgrind reports).
#pragma once

#include <string>
#include <vector>

namespace kovax::bench {

struct ChildRun {
    bool exited = false; // the child ended through exit()
    int exitStatus = -1; // its exit status when `exited`
    double seconds = 0;  // wall time from the start to the end of the child
    long peakKb = 0;     // its maximum resident set, in KB (see RunMeasuringMemory)
    std::string errors;  // its standard error, when captured
};

// Runs `argv` (argv[0] is the program's path) in `cwd`; standard output goes
// to /dev/null, standard error too unless `captureErrors`.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                  bool captureErrors = false);

// Runs `argv` as RunChild() does, its peak memory taken by GNU time, `time`:
// the resident set that wait4() reports for a child counts the pages of the
// process that started it, up to its exec, and this benchmark is larger than
// a small run of kovax-lha. Without `time` ("" given), wait4's figure it is.
ChildRun RunMeasuringMemory(const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& time);

// True when the run ended with exit status 0.
inline bool Succeeded(const ChildRun& run) {
    return run.exited && run.exitStatus == 0;
}

} // namespace kovax::bench
