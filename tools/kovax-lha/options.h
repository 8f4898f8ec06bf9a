// The command line of kovax-lha:
//   kovax-lha COMMAND [-SWITCH ...] ARCHIVE [FILE ...]
//   kovax-lha -h | --help | --version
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
    Verbose, // v: as l, with the CRC and the header level
    Test,    // t: unpack every member and check its CRC
    Extract, // x, e: unpack into the current directory
    Help,    // -h, --help: the usage text on standard output
    Version, // --version: the program's name and version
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

// "kovax-lha" and the version, ended by a newline.
std::string VersionText();

} // namespace kovax::lha
