// convert_bench: the cost of a conversion against the cost of its I/O, on the
// longest song the converter keeps (131,072 frames, built here).
//
//   convert_bench [ROUNDS]    (default 15; the median of each measure counts)
//
// Each round runs every measure once, one after the other, so that the machine's
// state drifts alike for all of them. Measures:
//   - `kovax IN OUT -nopack`, with and without digidrums (-ddchnxm3), against
//     the I/O baseline `cat IN >/dev/null` then `cp REF OUT` (REF: the YM file);
//   - the packed run `kovax IN OUT` against `kovax IN OUT -nopack` followed by
//     `kovax-lha a ARCHIVE OUT`, the two steps by hand;
//   - the tracker replay `kovax IN OUT -nopack -tracker` against the default one.
// Goals: a conversion at most 2x its baseline; the packed run at most 1.5x the
// two steps; the tracker replay at most 3x the default one. Exit code 0 when
// all are met, 1 otherwise.
#include "long_song.h"
#include "platform/platform.h"
#include "timed_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovax::bench::Median;
using kovax::bench::Timed;
using kovax::bench::TimedSteps;

constexpr double kConversionGoal = 2.0; // conversion over its I/O baseline, at most
constexpr double kPackingGoal = 1.5;    // packed run over the two steps by hand, at most
constexpr double kTrackerGoal = 3.0;    // the tracker replay over the default one, at most

// One measure: a command (or a sequence of them) timed once per round.
struct Measure {
    const char* name;
    std::vector<std::vector<std::string>> steps;
    std::vector<double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string kovax = KOVAX_EXE;
    const std::string lha = KOVAX_LHA_EXE;
    char pattern[] = "/tmp/kovax-convert-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const auto at = [&dir](const char* name) { return (dir / name).string(); };
    kovax::platform::WriteWholeFile(at("long.xm"),
                                    kovax::xmbuild::BuildXm(kovax::bench::LongSong()));
    // The YM files the baselines copy, one plain and one with digidrums.
    if (Timed({kovax, at("long.xm"), at("ref.ym"), "-nopack"}) < 0 ||
        Timed({kovax, at("long.xm"), at("ref-dd.ym"), "-nopack", "-ddchnxm3"}) < 0) {
        std::fprintf(stderr, "convert_bench: the song did not convert\n");
        return 1;
    }
    const std::vector<std::uint8_t> ym = kovax::platform::ReadWholeFile(at("ref.ym"));
    const std::uint32_t frames = kovax::platform::Be32(std::span(ym).subspan<12, 4>());

    const std::vector<std::string> cat{"/bin/cat", at("long.xm")};
    std::vector<Measure> measures{
        {"kovax -nopack", {{kovax, at("long.xm"), at("out.ym"), "-nopack"}}, {}},
        {"baseline", {cat, {"/bin/cp", at("ref.ym"), at("copy.ym")}}, {}},
        {"kovax -nopack -ddchnxm3",
         {{kovax, at("long.xm"), at("out.ym"), "-nopack", "-ddchnxm3"}},
         {}},
        {"baseline (digidrums)", {cat, {"/bin/cp", at("ref-dd.ym"), at("copy.ym")}}, {}},
        {"kovax (packed)", {{kovax, at("long.xm"), at("packed.ym")}}, {}},
        {"by hand",
         {{kovax, at("long.xm"), at("plain.ym"), "-nopack"},
          {lha, "a", at("hand.lzh"), at("plain.ym")}},
         {}},
        {"kovax -nopack -tracker", {{kovax, at("long.xm"), at("out.ym"), "-nopack", "-tracker"}},
         {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Measure& m : measures) {
            fs::remove(at("hand.lzh"));
            const double t = TimedSteps(m.steps);
            if (t < 0) {
                std::fprintf(stderr, "convert_bench: %s failed\n", m.name);
                return 1;
            }
            m.seconds.push_back(t);
        }
    }
    std::printf("longest song: %u frames, module %ju bytes, YM file %zu bytes, %d rounds\n", frames,
                static_cast<std::uintmax_t>(fs::file_size(at("long.xm"))), ym.size(), rounds);
    std::vector<double> median;
    for (const Measure& m : measures) {
        median.push_back(Median(m.seconds));
        std::printf("  %-26s %8.4f s (median)\n", m.name, median.back());
    }
    const double plain = median[0] / median[1];
    const double drums = median[2] / median[3];
    const double packed = median[4] / median[5];
    std::printf("conversion / I/O baseline: %.2fx, with digidrums %.2fx (goal at most %.1fx)\n",
                plain, drums, kConversionGoal);
    std::printf("packed run / the two steps by hand: %.2fx (goal at most %.1fx)\n", packed,
                kPackingGoal);
    const double tracker = median[6] / median[0];
    std::printf("tracker replay / default replay: %.2fx (goal at most %.1fx)\n", tracker,
                kTrackerGoal);
    fs::remove_all(dir);
    const bool met = plain <= kConversionGoal && drums <= kConversionGoal &&
                     packed <= kPackingGoal && tracker <= kTrackerGoal;
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
