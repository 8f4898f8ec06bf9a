// wide_bench: a module that states 65,535 channels over almost no data. The
// file of 2,640 bytes holds the song header and 256 patterns of 256 empty rows
// with no packed data; the order list plays them all. Its cost must follow its
// size and the rows it plays, never the channel count it states.
//
//   wide_bench [ROUNDS]    (default 15; the median counts)
//
// Measures `kovax IN OUT -nopack -channels0,1,2,32768`; goal: a median below
// 50 ms. Exit code 0 when it is met, 1 otherwise.
#include "platform/platform.h"
#include "timed_run.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kGoalSeconds = 0.050; // the median run, below
constexpr std::uint16_t kStatedChannels = 65535;

kovax::xmbuild::XmModule WideEmptySong() {
    kovax::xmbuild::XmModule m;
    m.name = "65535 channels";
    m.channels = kStatedChannels;
    for (int p = 0; p < 256; ++p) {
        kovax::xmbuild::XmPattern pattern;
        pattern.rows = 256;
        pattern.channels = kStatedChannels;
        pattern.cells.clear();
        pattern.rawData = std::vector<std::uint8_t>{}; // no packed data: every cell empty
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char pattern[] = "/tmp/kovax-wide-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const std::string in = (dir / "wide.xm").string();
    const std::string out = (dir / "wide.ym").string();
    kovax::platform::WriteWholeFile(in, kovax::xmbuild::BuildXm(WideEmptySong()));
    const std::vector<std::string> run{KOVAX_EXE, in, out, "-nopack", "-channels0,1,2,32768"};
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        const double t = kovax::bench::Timed(run);
        if (t < 0) {
            std::fprintf(stderr, "wide_bench: the module did not convert\n");
            return 1;
        }
        seconds.push_back(t);
    }
    const double median = kovax::bench::Median(seconds);
    std::printf("module of %ju bytes stating %u channels, 256 patterns of 256 empty rows, "
                "YM file %ju bytes, %d rounds\n",
                static_cast<std::uintmax_t>(fs::file_size(in)), kStatedChannels,
                static_cast<std::uintmax_t>(fs::file_size(out)), rounds);
    std::printf("  kovax -nopack -channels0,1,2,32768 %8.4f s (median), %8.4f s (slowest)\n",
                median, *std::max_element(seconds.begin(), seconds.end()));
    fs::remove_all(dir);
    const bool met = median < kGoalSeconds;
    std::printf("goal (median below %.0f ms) %s\n", kGoalSeconds * 1000, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
