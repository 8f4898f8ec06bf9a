// a and m: building the new archive in memory and putting it in place.
#include "commands.h"
#include "failure.h"
#include "lzh/lzh.h"
#include "member_name.h"
#include "platform/file.h"
#include "safe_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <unistd.h>

namespace kovax::lha {

std::vector<std::uint8_t> BuildArchive(std::span<const std::uint8_t> old,
                                       const std::vector<NewMember>& added) {
    std::vector<bool> placed(added.size(), false);
    std::vector<std::uint8_t> archive;
    auto put = [&archive](std::span<const std::uint8_t> bytes) {
        archive.insert(archive.end(), bytes.begin(), bytes.end());
    };
    auto pack = [](const NewMember& member) {
        return lzh::PackMember(member.name, lzh::ToDosStamp(member.mtime), member.bytes);
    };
    for (const lzh::ArchiveMember& member : lzh::ReadArchive(old)) {
        std::size_t k = 0;
        while (k < added.size() && added[k].name != member.header.name) {
            ++k;
        }
        if (k == added.size()) {
            put(member.raw);
        } else if (!placed[k]) {
            put(pack(added[k]));
            placed[k] = true;
        }
        // A second old member of that name goes: the new one replaces both.
    }
    for (std::size_t k = 0; k < added.size(); ++k) {
        if (!placed[k]) {
            put(pack(added[k]));
        }
    }
    archive.push_back(lzh::kEndOfArchive);
    return archive;
}

namespace {

// Reads the files to add, refusing what would make a wrong archive.
std::vector<NewMember> ReadNewMembers(const Options& options,
                                      const std::optional<FileInfo>& archive) {
    std::vector<NewMember> members;
    std::set<std::string> names;
    for (const std::string& path : options.files) {
        NewMember member;
        member.name = MemberNameForFile(path);
        if (!names.insert(member.name).second) {
            throw Failure("two files named " + Printable(member.name));
        }
        const std::optional<FileInfo> info = StatFile(path);
        if (!info) {
            throw Failure("cannot open " + Printable(path) + " (No such file or directory)");
        }
        if (!info->regular) {
            throw Failure(Printable(path) + " is not a regular file");
        }
        if (archive && archive->device == info->device && archive->inode == info->inode) {
            throw Failure(Printable(path) + " is the archive itself");
        }
        member.bytes = platform::ReadWholeFile(path);
        member.mtime = info->mtime;
        members.push_back(std::move(member));
    }
    return members;
}

} // namespace

void AddFiles(const Options& options) {
    const std::optional<FileInfo> existing = StatFile(options.archive);
    if (existing && !existing->regular) {
        throw Failure(Printable(options.archive) + " is not a regular file");
    }
    const std::vector<NewMember> members = ReadNewMembers(options, existing);
    std::vector<std::uint8_t> old;
    if (existing) {
        old = platform::ReadWholeFile(options.archive);
    }
    const std::vector<std::uint8_t> archive = BuildArchive(old, members);
    WriteFileSafely(options.archive, archive,
                    existing ? std::optional<mode_t>(existing->mode) : std::nullopt, std::nullopt);
    if (options.command != Command::Move) {
        return;
    }
    // Only now, with the new archive complete and in place, do the files go.
    for (const std::string& path : options.files) {
        if (::unlink(path.c_str()) != 0) {
            throw Failure("cannot delete " + Printable(path) + " (" + std::strerror(errno) + ")");
        }
    }
}

} // namespace kovax::lha
