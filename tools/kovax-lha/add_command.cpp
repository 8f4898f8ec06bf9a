// a and m: writing the new archive beside the old one and putting it in place.
#include "archive_file.h"
#include "commands.h"
#include "failure.h"
#include "lzh/archive.h"
#include "member_name.h"
#include "safe_file.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

namespace kovax::lha {

namespace {

// Bytes of an added file read at a time.
constexpr std::size_t kReadPiece = std::size_t{1} << 16;

// A file on its way into the archive.
struct NewMember {
    std::string path;      // where it is read from
    std::string name;      // the member name (no directory)
    std::time_t mtime = 0; // its modification time
};

// The files to add, refusing what would make a wrong archive.
std::vector<NewMember> CheckNewMembers(const Options& options,
                                       const std::optional<FileInfo>& archive) {
    std::vector<NewMember> members;
    std::set<std::string> names;
    for (const std::string& path : options.files) {
        NewMember member;
        member.path = path;
        member.name = MemberNameForFile(path);
        if (!names.insert(member.name).second) {
            throw Failure("two files named " + Printable(member.name));
        }
        const std::optional<FileInfo> info = StatFile(path);
        if (!info) {
            throw Failure("cannot open " + Printable(path) + " (No such file or directory)");
        }
        if (!info->regular) {
            throw Failure(Printable(path) + ": not a regular file");
        }
        if (archive && archive->device == info->device && archive->inode == info->inode) {
            throw Failure(Printable(path) + " is the archive itself");
        }
        member.mtime = info->mtime;
        members.push_back(std::move(member));
    }
    return members;
}

// Packs the file of `member` onto the end of `out`: a header with the right
// length first, rewritten with the sizes and the CRC once they are known.
void PackFile(const NewMember& member, SafeFile& out) {
    platform::File in = OpenRegularFile(member.path);
    const lzh::DosStamp stamp = lzh::ToDosStamp(member.mtime);
    const std::uint64_t headerAt = out.Size();
    try {
        lzh::MemberPacker packer(out);
        out.Put(lzh::WriteLevel0Header(packer.MemberFields(member.name, stamp)));
        std::vector<std::uint8_t> piece(kReadPiece);
        while (const std::size_t got = ReadSome(in, piece)) {
            packer.Write(std::span<const std::uint8_t>(piece).first(got));
        }
        packer.Finish();
        out.Rewrite(headerAt, lzh::WriteLevel0Header(packer.MemberFields(member.name, stamp)));
    } catch (const lzh::LzhError& error) {
        throw Failure(Printable(member.path) + ": " + error.what());
    }
}

} // namespace

void AddFiles(const Options& options, platform::SignalGuard* guard) {
    const std::optional<FileInfo> existing = StatFile(options.archive);
    if (existing && !existing->regular) {
        throw Failure(Printable(options.archive) + ": not a regular file");
    }
    const std::vector<NewMember> members = CheckNewMembers(options, existing);
    // An empty file counts as an empty archive, as a new one would.
    std::optional<FileSource> old;
    if (existing && existing->size > 0) {
        old.emplace(options.archive);
        // Read every header before anything is written: a damaged archive fails here.
        lzh::ArchiveReader check(*old);
        while (check.Next()) {
        }
    }
    SafeFile out(options.archive, guard);
    std::vector<bool> placed(members.size(), false);
    if (old) {
        lzh::ArchiveReader reader(*old);
        while (const std::optional<lzh::MemberEntry> entry = reader.Next()) {
            std::size_t k = 0;
            while (k < members.size() && members[k].name != entry->header.name) {
                ++k;
            }
            if (k == members.size()) {
                lzh::CopyMember(*old, *entry, out);
            } else if (!placed[k]) {
                PackFile(members[k], out);
                placed[k] = true;
            }
            // A second old member of that name goes: the new one replaces both.
        }
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (!placed[k]) {
            PackFile(members[k], out);
        }
    }
    const std::uint8_t end[] = {lzh::kEndOfArchive};
    out.Put(end);
    out.Commit(existing ? std::optional<mode_t>(existing->mode) : std::nullopt, std::nullopt);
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
