// Packing: the archiver is looked for at start and run as a child process with
// an argument vector after the writer. Its result is examined, and when it did
// not pack, the unpacked YM file is saved under the output name.
#include "driver/run.h"

#include <cerrno>

namespace kovax::ym {

namespace {

// DOS numbers for the common causes of a failed start; the errno value otherwise.
int DosStartError(int err) {
    switch (err) {
    case ENOENT:
        return 2; // file not found
    case EACCES:
    case EPERM:
        return 5; // access denied
    case ENOMEM:
        return 8; // not enough memory
    default:
        return err;
    }
}

std::vector<std::string> Candidates(const Run& run) {
    std::vector<std::string> candidates{platform::JoinPath(".", kArchiverName)};
    if (!run.env.executableDir.empty()) {
        candidates.push_back(platform::JoinPath(run.env.executableDir, kArchiverName));
    }
    for (const std::string& dir : platform::SearchPathEntries(run.env.path.value_or(""))) {
        candidates.push_back(platform::JoinPath(dir, kArchiverName));
    }
    return candidates;
}

} // namespace

void LocateArchiver(Run& run) {
    run.archiverPath.clear();
    for (const std::string& candidate : Candidates(run)) {
        if (platform::IsExecutableFile(candidate)) {
            run.archiverPath = candidate;
            break;
        }
    }
    run.settings.packOutput = !run.archiverPath.empty();
}

void RemoveFile(const std::string& name) {
    platform::RemoveFileQuietly(name);
}

void PackYmFile(Run& run, const std::string& outputName) {
    platform::PrintLine(run.console, " Packing...");
    if (platform::FileExists(outputName)) {
        RemoveFile(outputName);
    }
    // A name that begins with "-" could be read as a switch.
    const std::string archive = outputName.starts_with('-') ? "./" + outputName : outputName;
    const std::vector<std::string> argv{run.archiverPath, "m",           "-m", "-h0", "-n2",
                                        archive,          kTemporaryName};
    run.console.out->flush(); // our lines come before anything the child prints

    const platform::ChildResult child = platform::RunChild(run.archiverPath, argv);
    if (child.startError != 0) {
        platform::PrintLine(run.console,
                            "  *** DOS error #" + std::to_string(DosStartError(child.startError)));
    }
    const bool packed = child.startError == 0 && child.exited && child.exitStatus == 0 &&
                        platform::IsRegularFile(outputName) &&
                        !platform::PathExists(kTemporaryName);
    if (!packed) {
        platform::PrintLine(run.console, "  *** Packing failed. (Saving unpacked file!)");
        if (platform::PathExists(kTemporaryName)) {
            platform::MoveFile(kTemporaryName, outputName);
        }
    }
}

} // namespace kovax::ym
