// Wall times of whole program runs, for the conversion benchmarks.
#pragma once

#include <string>
#include <vector>

namespace kovax::bench {

// Runs `argv` with standard output and error sent to /dev/null; gives the wall
// time in seconds, or a negative value when the program did not exit with 0.
double Timed(const std::vector<std::string>& argv);

// Runs each step of `steps` in turn; the sum of their times, negative if one failed.
double TimedSteps(const std::vector<std::vector<std::string>>& steps);

// The median of `values`, which must not be empty.
double Median(std::vector<double> values);

} // namespace kovax::bench
