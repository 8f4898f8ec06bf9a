// The commands of kovax-lha. The archive work happens on bytes in memory, so
// that the fuzz targets drive the same code as the command line.
#pragma once

#include "options.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kovax::lha {

// A file on its way into the archive.
struct NewMember {
    std::string name;                // the member name (no directory)
    std::vector<std::uint8_t> bytes; // the file's content
    std::time_t mtime = 0;           // the file's modification time
};

// `old` (an archive, or no bytes for none) with `added` put in: a member of the
// same name is replaced where it stood, the other members are kept byte for
// byte, new ones follow in order, and one end byte closes the archive.
std::vector<std::uint8_t> BuildArchive(std::span<const std::uint8_t> old,
                                       const std::vector<NewMember>& added);

// a, m: reads the files, writes the new archive in place of the old one, and
// for m then deletes the files.
void AddFiles(const Options& options);

// How l, t and x go through an archive.
struct ReadSettings {
    std::vector<std::string> only; // the members to work on, by name; empty for all
    std::string directory = ".";   // where extraction writes
    bool overwrite = false;        // extraction may replace existing files
    std::uint64_t maxMemberSize =
        std::numeric_limits<std::uint64_t>::max(); // larger
                                                   // members fail; the fuzz targets keep memory
                                                   // small with it
};

// l: one line per member (original and packed size, ratio, method, date,
// name) between a heading and a total.
void ListArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings,
                 std::ostream& out);

// t: unpacks every member and checks its CRC; one line per member.
void TestArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings,
                 std::ostream& out);

// x, e: unpacks every member into `settings.directory` under the last component
// of its name. Directory entries are skipped.
void ExtractArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings);

// The whole command, as the command line asked for it.
void RunCommand(const Options& options, std::ostream& out);

} // namespace kovax::lha
