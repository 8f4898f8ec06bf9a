// The program driver: the run sequence, the console texts, the switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovax {
struct Run;
}

namespace kovax::driver {

// One whole run with its single catch site for failed file operations: gives
// the exit code (0, or the error number of a failed file operation).
int KovaxMain(Run& run);

// The run sequence from the banner to the clean-up; file failures throw.
void ConvertSong(Run& run);

void PrintUsage(Run& run);

// Switch handling.
void ApplySwitches(Run& run);
std::string UpperCase(std::string text);
std::int32_t StringToNumber(const std::string& text);

} // namespace kovax::driver
