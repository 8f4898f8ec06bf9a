// Packing: the archiver is looked for at start and run as a child process with
// an argument vector after the writer. Its result is examined: the archive, or
// when it did not pack the unpacked YM file, is what takes the output's place.
#include "platform/file.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ym/ym.h"

#include <cerrno>
#include <csignal>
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

// Never the current directory by itself: a downloaded song's folder may hold
// any program of that name. PATH names the current directory when it means to.
std::vector<std::string> Candidates(const std::string& executableDir,
                                    const std::optional<std::string>& searchPath) {
    std::vector<std::string> candidates;
    if (!executableDir.empty()) {
        candidates.push_back(platform::JoinPath(executableDir, kArchiverName));
    }
    for (const std::string& dir : platform::SearchPathEntries(searchPath.value_or(""))) {
        candidates.push_back(platform::JoinPath(dir, kArchiverName));
    }
    return candidates;
}

// A path that begins with "-" could be read as a switch.
std::string AsArgument(const std::string& path) {
    return path.starts_with('-') ? "./" + path : path;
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

std::optional<std::string> PackYmFile(const std::string& archiverPath, const PackingFiles& files,
                                      platform::Console& console, platform::SignalGuard* guard) {
    platform::PrintLine(console, " Packing...");
    // A second name for the song, so that an archiver that deletes it without
    // writing the archive cannot lose it. Where links cannot be made, there is none.
    const std::string keep = files.song + ".keep";
    const bool kept = [&] {
        const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard);
        return platform::LinkFile(files.song, keep); // in the folder a signal removes whole
    }();
    const std::vector<std::string> argv{
        archiverPath, "m", "-m", "-h0", "-n2", AsArgument(files.archive), AsArgument(files.song)};
    console.out->flush(); // our lines come before anything the child prints

    const platform::ChildResult child = platform::RunChild(archiverPath, argv, guard);
    if (child.startError != 0) {
        platform::PrintLine(console,
                            "  *** DOS error #" + std::to_string(DosStartError(child.startError)));
    }
    // The song fitted but the archive did not: the disk is as full for the
    // unpacked file, which must not take the old output's place either.
    if ((child.exited && child.exitStatus == kArchiverDiskFull) ||
        (child.signaled && child.signal == SIGXFSZ)) {
        throw platform::IoError(platform::kExitShortWrite,
                                "disk full while writing " + files.shown);
    }
    const bool packed = child.startError == 0 && child.exited && child.exitStatus == 0 &&
                        platform::IsRegularFile(files.archive) && !platform::PathExists(files.song);
    if (packed) {
        return files.archive;
    }
    platform::PrintLine(console, "  *** Packing failed. (Saving unpacked file!)");
    if (platform::PathExists(files.song)) {
        return files.song;
    }
    if (kept) {
        return keep;
    }
    return std::nullopt;
}

} // namespace kovax::ym
