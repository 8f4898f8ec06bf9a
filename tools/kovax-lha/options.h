// The command line of kovax-lha:
//   kovax-lha COMMAND [-SWITCH ...] ARCHIVE [FILE ...]
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::lha {

enum class Command {
    Add,     // a: put the files into the archive
    Move,    // m: as a, then delete the files
    List,    // l: one line per member
    Test,    // t: unpack every member and check its CRC
    Extract, // x, e: unpack into the current directory
};

struct Options {
    Command command = Command::List; // what to do
    bool overwrite = false;          // -f: extraction may replace existing files
    std::string archive;             // the archive's path
    std::vector<std::string> files;  // the files to add, or the members to read (empty: all)
};

// Throws UsageError for a command line that names no known command, an unknown
// switch or no archive, and Failure for the header levels we refuse to write.
Options ParseCommandLine(std::span<const std::string> args);

// The usage text, several lines ending in a newline.
std::string_view UsageText();

} // namespace kovax::lha
