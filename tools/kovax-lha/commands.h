// The commands of kovax-lha. Reading commands work on an archive source, a
// file for the command line and bytes in memory for the fuzz targets, so that
// both drive the same code; none of them holds a whole member.
#pragma once

#include "lzh/archive.h"
#include "options.h"
#include "platform/signals.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kovax::lha {

// a, m: writes the new archive in place of the old one: a member of the same
// name as an added file is replaced where it stood, the other members are
// kept byte for byte, new ones follow in order, and one end byte closes the
// archive. m then deletes the files it was given.
// With a `guard`, a signal that ends the program removes the new archive's
// temporary file.
void AddFiles(const Options& options, platform::SignalGuard* guard = nullptr);

// How l, v, t and x go through an archive.
struct ReadSettings {
    std::string archiveName;       // the archive as messages name it
    std::vector<std::string> only; // the members to work on, by name; empty for all
    std::string directory = ".";   // where extraction writes
    bool overwrite = false;        // extraction may replace existing files
    // Larger members fail; the fuzz targets keep their time small with it.
    std::uint64_t maxMemberSize = std::numeric_limits<std::uint64_t>::max();
    platform::SignalGuard* signals = nullptr; // removes extracted files on their way on a signal
};

// l: one line per member (original and packed size, ratio, method, date,
// name) between a heading and a total; v adds the CRC and the header level.
void ListArchive(lzh::ArchiveSource& archive, const ReadSettings& settings, bool verbose,
                 std::ostream& out);

// t: unpacks every member and checks its CRC; one line per member. An archive
// that lacks its end byte fails after the members it holds.
void TestArchive(lzh::ArchiveSource& archive, const ReadSettings& settings, std::ostream& out);

// x, e: unpacks every member into `settings.directory` under the last component
// of its name. Directory entries are skipped.
void ExtractArchive(lzh::ArchiveSource& archive, const ReadSettings& settings);

// The whole command, as the command line asked for it; `guard` as for AddFiles.
void RunCommand(const Options& options, std::ostream& out, platform::SignalGuard* guard = nullptr);

} // namespace kovax::lha
