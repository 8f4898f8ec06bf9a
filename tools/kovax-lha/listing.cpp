// l and v: one line per member between a heading and a total.
#include "commands.h"
#include "member_name.h"
#include "member_walk.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace kovax::lha {

namespace {

constexpr int kDosEpochYear = 1980; // year 0 of a DOS date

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
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", kDosEpochYear + (s.date >> 9),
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

// The columns of l; v puts the CRC and the header level after the method.
constexpr const char* kHeading = "  Original     Packed  Ratio Method  Date                Name\n";
constexpr const char* kRule = "---------- ---------- ------ ------- ------------------- --------\n";
constexpr const char* kVerboseHeading =
    "  Original     Packed  Ratio Method  CRC  Lv Date                Name\n";
constexpr const char* kVerboseRule =
    "---------- ---------- ------ ------- ---- -- ------------------- --------\n";
constexpr int kMiddleWidth = 27;        // method and date columns of the total line
constexpr int kVerboseMiddleWidth = 35; // the same with the CRC and level columns

} // namespace

void ListArchive(lzh::ArchiveSource& archive, const ReadSettings& settings, bool verbose,
                 std::ostream& out) {
    std::uint64_t original = 0;
    std::uint64_t packed = 0;
    std::size_t count = 0;
    bool headed = false;
    const auto heading = [&] {
        if (!headed) {
            out << (verbose ? kVerboseHeading : kHeading) << (verbose ? kVerboseRule : kRule);
            headed = true;
        }
    };
    WalkMembers(archive, settings, [&](const lzh::MemberEntry& entry) {
        heading();
        const lzh::MemberHeader& h = entry.header;
        out << Line("%10" PRIu32 " %10" PRIu32 " %6s %-7s ", h.originalSize, h.packedSize,
                    RatioText(h.packedSize, h.originalSize).c_str(), Printable(h.methodId).c_str());
        if (verbose) {
            out << Line("%04X %2u ", h.crc, static_cast<unsigned>(h.level));
        }
        out << Line("%-19s ", DateText(h).c_str()) << Printable(h.name) << '\n';
        original += h.originalSize;
        packed += h.packedSize;
        ++count;
    });
    heading();
    out << (verbose ? kVerboseRule : kRule)
        << Line("%10" PRIu64 " %10" PRIu64 " %6s %-*s %zu %s\n", original, packed,
                RatioText(packed, original).c_str(), verbose ? kVerboseMiddleWidth : kMiddleWidth,
                "", count, count == 1 ? "file" : "files");
}

} // namespace kovax::lha
