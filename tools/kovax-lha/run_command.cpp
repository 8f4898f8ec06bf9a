/*
 * Sends a parsed command line to the code that carries it out. Adding gets the options as they
 * are; the reading commands share one archive source and one ReadSettings.
 */
#include "archive_file.h"
#include "commands.h"

namespace kovax::lha {

void RunCommand(const Options& options, std::ostream& out, platform::SignalGuard* guard) {
    if (options.command == Command::Add || options.command == Command::Move) {
        AddFiles(options, guard);
        return;
    }
    FileSource archive(options.archive);
    ReadSettings settings;
    settings.archiveName = options.archive;
    settings.only = options.files;
    settings.overwrite = options.overwrite;
    settings.signals = guard;
    switch (options.command) {
    case Command::List:
    case Command::Verbose:
        ListArchive(archive, settings, options.command == Command::Verbose, out);
        break;
    case Command::Test:
        TestArchive(archive, settings, out);
        break;
    // Stands for Extract, since main answers Help and Version itself. A new Command value without
    // its own case would extract.
    default:
        ExtractArchive(archive, settings);
        break;
    }
}

} // namespace kovax::lha
