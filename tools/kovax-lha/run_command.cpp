#include "commands.h"
#include "platform/file.h"

namespace kovax::lha {

void RunCommand(const Options& options, std::ostream& out) {
    if (options.command == Command::Add || options.command == Command::Move) {
        AddFiles(options);
        return;
    }
    const std::vector<std::uint8_t> archive = platform::ReadWholeFile(options.archive);
    ReadSettings settings;
    settings.only = options.files;
    settings.overwrite = options.overwrite;
    switch (options.command) {
    case Command::List:
        ListArchive(archive, settings, out);
        break;
    case Command::Test:
        TestArchive(archive, settings, out);
        break;
    default:
        ExtractArchive(archive, settings);
        break;
    }
}

} // namespace kovax::lha
