// t and x: unpacking the members of an archive as they come.
#include "commands.h"
#include "failure.h"
#include "member_name.h"
#include "member_walk.h"
#include "platform/paths.h"
#include "safe_file.h"

#include <ctime>
#include <optional>

namespace kovax::lha {

namespace {

// Counts nothing, keeps nothing: for t, which only wants the CRC checked.
class NullSink final : public lzh::ByteSink {
public:
    void Put(std::span<const std::uint8_t>) override {}
};

void CheckSize(const lzh::MemberHeader& header, const ReadSettings& settings) {
    if (header.originalSize > settings.maxMemberSize) {
        throw Failure(Printable(settings.archiveName) + ": " + Printable(header.name) +
                      ": member too large");
    }
}

// The modification time a header gives: UNIX time for level 2, else the DOS
// stamp read as local time; nullopt for a stamp that names no day.
std::optional<std::time_t> MemberTime(const lzh::MemberHeader& header) {
    if (header.level == 2 && header.unixTime) {
        return static_cast<std::time_t>(*header.unixTime);
    }
    const std::time_t t = lzh::FromDosStamp(header.dosStamp);
    if (t == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return t;
}

} // namespace

void TestArchive(lzh::ArchiveSource& archive, const ReadSettings& settings, std::ostream& out) {
    const bool ended = WalkMembers(archive, settings, [&](const lzh::MemberEntry& entry) {
        if (IsDirectory(entry.header)) {
            return;
        }
        CheckSize(entry.header, settings);
        NullSink nowhere;
        lzh::UnpackMember(archive, entry, nowhere);
        out << Printable(entry.header.name) << ": OK\n";
    });
    if (!ended) {
        throw Failure(Printable(settings.archiveName) + ": archive ends without its end marker");
    }
}

void ExtractArchive(lzh::ArchiveSource& archive, const ReadSettings& settings) {
    WalkMembers(archive, settings, [&](const lzh::MemberEntry& entry) {
        if (IsDirectory(entry.header)) {
            return;
        }
        const std::string name = ExtractionName(entry.header.name);
        CheckSize(entry.header, settings);
        const std::string target = platform::JoinPath(settings.directory, name);
        if (!settings.overwrite && NameTaken(target)) {
            throw Failure(Printable(name) + " exists (-f overwrites)");
        }
        SafeFile file(target, settings.signals);
        lzh::UnpackMember(archive, entry, file);
        file.Commit(std::nullopt, MemberTime(entry.header));
    });
}

} // namespace kovax::lha
