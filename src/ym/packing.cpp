// Packing: the archiver is looked for at start and run as a child process with
// an argument vector after the writer. Its result is examined, and when it did
// not pack, the unpacked YM file is saved under the output name.
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ym/ym.h"

#include <cerrno>
#include <vector>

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

std::vector<std::string> Candidates(const std::string& executableDir,
                                    const std::optional<std::string>& searchPath) {
    std::vector<std::string> candidates{platform::JoinPath(".", kArchiverName)};
    if (!executableDir.empty()) {
        candidates.push_back(platform::JoinPath(executableDir, kArchiverName));
    }
    for (const std::string& dir : platform::SearchPathEntries(searchPath.value_or(""))) {
        candidates.push_back(platform::JoinPath(dir, kArchiverName));
    }
    return candidates;
}

} // namespace

std::string LocateArchiver(const std::string& executableDir,
                           const std::optional<std::string>& searchPath) {
    for (const std::string& candidate : Candidates(executableDir, searchPath)) {
        if (platform::IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

void PackYmFile(const std::string& archiverPath, const std::string& outputName,
                platform::Console& console) {
    platform::PrintLine(console, " Packing...");
    if (platform::FileExists(outputName)) {
        platform::RemoveFileQuietly(outputName);
    }
    // A name that begins with "-" could be read as a switch.
    const std::string archive = outputName.starts_with('-') ? "./" + outputName : outputName;
    const std::vector<std::string> argv{archiverPath, "m",     "-m",          "-h0",
                                        "-n2",        archive, kTemporaryName};
    console.out->flush(); // our lines come before anything the child prints

    const platform::ChildResult child = platform::RunChild(archiverPath, argv);
    if (child.startError != 0) {
        platform::PrintLine(console,
                            "  *** DOS error #" + std::to_string(DosStartError(child.startError)));
    }
    const bool packed = child.startError == 0 && child.exited && child.exitStatus == 0 &&
                        platform::IsRegularFile(outputName) &&
                        !platform::PathExists(kTemporaryName);
    if (!packed) {
        platform::PrintLine(console, "  *** Packing failed. (Saving unpacked file!)");
        if (platform::PathExists(kTemporaryName)) {
            platform::MoveFile(kTemporaryName, outputName);
        }
    }
}

} // namespace kovax::ym
