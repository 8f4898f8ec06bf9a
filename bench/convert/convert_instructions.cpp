// convert_instructions: the instructions per frame of converting the longest
// song (131,072 frames, built here), counted by callgrind, with and without
// digidrums. bench/run gives it the Release build of kovax, the one users get.
//
//   convert_instructions KOVAX
//
// Goal: at most 300 instructions per frame, for the whole run of the program
// (start and module reading included). Exit code 0 when both runs meet it, 1
// otherwise; without valgrind on PATH the goal is not measured and counts as
// not met.
#include "long_song.h"
#include "platform/platform.h"
#include "timed_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 300; // instructions per frame, at most

// The event total of a callgrind output file: its "summary:" line.
std::optional<std::uint64_t> Summary(const std::string& file) {
    const std::vector<std::uint8_t> bytes = kovax::platform::ReadWholeFile(file);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("\nsummary:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(text.c_str() + at + 9, nullptr, 10);
}

// 30621443 as "30,621,443".
std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_instructions KOVAX\n");
        return 2;
    }
    const std::string kovax = argv[1];
    const char* path = std::getenv("PATH");
    const std::string valgrind = kovax::platform::FindOnSearchPath("valgrind", path ? path : "");
    if (valgrind.empty()) {
        std::printf("instructions per frame: not measured, no valgrind on PATH (goal at most "
                    "%.0f)\n",
                    kGoal);
        return 1;
    }
    char pattern[] = "/tmp/kovax-convert-instructions-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const auto at = [&dir](const char* name) { return (dir / name).string(); };
    kovax::platform::WriteWholeFile(at("long.xm"),
                                    kovax::xmbuild::BuildXm(kovax::bench::LongSong()));

    std::printf("instructions by callgrind of %s long.xm out.ym SWITCHES:\n", kovax.c_str());
    bool met = true;
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{"-nopack"}, std::vector<std::string>{"-nopack", "-ddchnxm3"}}) {
        std::vector<std::string> command{
            valgrind, "--tool=callgrind", "--callgrind-out-file=" + at("callgrind.out"),
            kovax,    at("long.xm"),      at("out.ym")};
        command.insert(command.end(), switches.begin(), switches.end());
        std::string shown;
        for (const std::string& s : switches) {
            shown += (shown.empty() ? "" : " ") + s;
        }
        const std::optional<std::uint64_t> instructions =
            kovax::bench::Timed(command) >= 0 ? Summary(at("callgrind.out")) : std::nullopt;
        if (!instructions) {
            std::printf("  %-18s did not run under callgrind\n", shown.c_str());
            met = false;
            continue;
        }
        const std::vector<std::uint8_t> ym = kovax::platform::ReadWholeFile(at("out.ym"));
        const std::uint32_t frames =
            ym.size() >= 16 ? kovax::platform::Be32(std::span(ym).subspan<12, 4>()) : 0;
        const double perFrame = frames > 0 ? static_cast<double>(*instructions) / frames : 0;
        const bool ok = frames == kovax::bench::kLongSongFrames && perFrame <= kGoal;
        met = met && ok;
        std::printf("  %-18s %s instructions, %s frames: %.1f a frame (goal at most %.0f) %s\n",
                    shown.c_str(), Grouped(*instructions).c_str(), Grouped(frames).c_str(),
                    perFrame, kGoal, ok ? "met" : "NOT met");
    }
    fs::remove_all(dir);
    return met ? 0 : 1;
}
