// l, t and x: going through the members of an archive held in memory.
#include "commands.h"
#include "failure.h"
#include "lzh/lzh.h"
#include "member_name.h"
#include "platform/paths.h"
#include "safe_file.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kovax::lha {

namespace {

// The members that `settings.only` asks for, in archive order; a name that
// matches no member fails.
std::vector<lzh::ArchiveMember> Selected(std::span<const std::uint8_t> archive,
                                         const ReadSettings& settings) {
    std::vector<lzh::ArchiveMember> members = lzh::ReadArchive(archive);
    if (settings.only.empty()) {
        return members;
    }
    std::vector<lzh::ArchiveMember> chosen;
    std::vector<bool> matched(settings.only.size(), false);
    for (lzh::ArchiveMember& member : members) {
        bool wanted = false;
        for (std::size_t k = 0; k < settings.only.size(); ++k) {
            if (settings.only[k] == member.header.name) {
                matched[k] = true;
                wanted = true;
            }
        }
        if (wanted) {
            chosen.push_back(std::move(member));
        }
    }
    for (std::size_t k = 0; k < settings.only.size(); ++k) {
        if (!matched[k]) {
            throw Failure("no member named " + Printable(settings.only[k]));
        }
    }
    return chosen;
}

bool IsDirectory(const lzh::ArchiveMember& member) {
    return lzh::MethodFromId(member.header.methodId) == lzh::Method::Directory;
}

std::vector<std::uint8_t> Unpack(const lzh::ArchiveMember& member, const ReadSettings& settings) {
    if (member.header.originalSize > settings.maxMemberSize) {
        throw Failure("member " + Printable(member.header.name) + " is too large");
    }
    return lzh::UnpackMember(member);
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

std::string DateText(const lzh::MemberHeader& header) {
    char text[32];
    if (header.level == 2 && header.unixTime) {
        const std::time_t t = static_cast<std::time_t>(*header.unixTime);
        std::tm local{};
        if (::localtime_r(&t, &local) == nullptr ||
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
            return "-";
        }
        return text;
    }
    // A DOS stamp is already local time: its fields are shown as they are.
    const lzh::DosStamp s = header.dosStamp;
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (s.date >> 9),
                  (s.date >> 5) & 0x0F, s.date & 0x1F, s.time >> 11, (s.time >> 5) & 0x3F,
                  (s.time & 0x1F) * 2);
    return text;
}

std::string RatioText(std::uint64_t packed, std::uint64_t original) {
    if (original == 0) {
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return text;
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Line(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

constexpr const char* kRule = "---------- ---------- ------ ------- ------------------- --------";

} // namespace

void ListArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings,
                 std::ostream& out) {
    const std::vector<lzh::ArchiveMember> members = Selected(archive, settings);
    out << "  Original     Packed  Ratio Method  Date                Name\n" << kRule << '\n';
    std::uint64_t original = 0;
    std::uint64_t packed = 0;
    for (const lzh::ArchiveMember& member : members) {
        const lzh::MemberHeader& h = member.header;
        out << Line("%10" PRIu32 " %10" PRIu32 " %6s %-7s %-19s ", h.originalSize, h.packedSize,
                    RatioText(h.packedSize, h.originalSize).c_str(), Printable(h.methodId).c_str(),
                    DateText(h).c_str())
            << Printable(h.name) << '\n';
        original += h.originalSize;
        packed += h.packedSize;
    }
    out << kRule << '\n'
        << Line("%10" PRIu64 " %10" PRIu64 " %6s %-27s %zu %s\n", original, packed,
                RatioText(packed, original).c_str(), "", members.size(),
                members.size() == 1 ? "file" : "files");
}

void TestArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings,
                 std::ostream& out) {
    for (const lzh::ArchiveMember& member : Selected(archive, settings)) {
        if (!IsDirectory(member)) {
            Unpack(member, settings);
            out << Printable(member.header.name) << ": OK\n";
        }
    }
}

void ExtractArchive(std::span<const std::uint8_t> archive, const ReadSettings& settings) {
    for (const lzh::ArchiveMember& member : Selected(archive, settings)) {
        if (IsDirectory(member)) {
            continue;
        }
        const std::string name = ExtractionName(member.header.name);
        const std::vector<std::uint8_t> bytes = Unpack(member, settings);
        const std::string target = platform::JoinPath(settings.directory, name);
        if (!settings.overwrite && NameTaken(target)) {
            throw Failure(Printable(name) + " exists (-f overwrites)");
        }
        WriteFileSafely(target, bytes, std::nullopt, MemberTime(member.header));
    }
}

} // namespace kovax::lha
