// Packs every song of the YM corpus (raw/*.bin) with kovax-lha and with jlha
// (method -lh5-, level-0 headers), each file by its own process, and compares
// the total archive size and the total time. Goals: our archives no larger
// than jlha's in total, and kovax-lha at least five times faster.
//
// Usage: lh5_bench [ROUNDS]   (default 3; the fastest round of each file counts)
// The corpus is $KOVAX_YM_CORPUS, else ../shared/ym-corpus beside the sources.
// Exit code 0 when both goals are met (or the corpus or jlha is missing), 1 otherwise.
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSpeedGoal = 5.0; // jlha's time over ours, at least

// One packer run as a child process: the program and its arguments before the archive.
struct Packer {
    std::string name;                 // for the report
    std::string program;              // full path
    std::vector<std::string> command; // arguments before ARCHIVE FILE
};

// The totals of one packer over the corpus.
struct Totals {
    std::uintmax_t bytes = 0; // sum of archive sizes
    double seconds = 0;       // sum of the fastest time of each file
};

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    return kovax::platform::FindOnSearchPath(name, path != nullptr ? path : "");
}

fs::path CorpusDir() {
    const char* env = std::getenv("KOVAX_YM_CORPUS");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    return fs::path(KOVAX_SOURCE_DIR) / ".." / "shared" / "ym-corpus";
}

// Runs `packer` on `file` in the current directory; gives the wall time, or a
// negative value when the child failed.
double TimeOne(const Packer& packer, const std::string& archive, const std::string& file) {
    fs::remove(archive);
    std::vector<std::string> argv{packer.program};
    argv.insert(argv.end(), packer.command.begin(), packer.command.end());
    argv.push_back(archive);
    argv.push_back(file);
    const Clock::time_point start = Clock::now();
    const kovax::platform::ChildResult result = kovax::platform::RunChild(packer.program, argv);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.startError != 0 || !result.exited || result.exitStatus != 0 ||
        !fs::exists(archive)) {
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path corpus = CorpusDir();
    if (!fs::is_directory(corpus / "raw")) {
        std::printf("lh5_bench: no corpus at %s; nothing measured\n", corpus.c_str());
        return 0;
    }
    const std::string jlha = FindOnPath("jlha");
    if (jlha.empty()) {
        std::printf("lh5_bench: jlha is not installed; nothing measured\n");
        return 0;
    }
    const Packer ours{"kovax-lha", KOVAX_LHA_EXE, {"a", "-m", "-h0", "-n2"}};
    const Packer theirs{"jlha", jlha, {"a0o5q"}};

    std::vector<fs::path> songs;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus / "raw")) {
        if (entry.path().extension() == ".bin") {
            songs.push_back(entry.path());
        }
    }
    std::sort(songs.begin(), songs.end());

    // Work in a scratch directory; both packers store the same member name.
    const fs::path work = fs::temp_directory_path() / ("lh5_bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);

    Totals totalOurs;
    Totals totalTheirs;
    std::uintmax_t totalRaw = 0;
    std::printf("%-28s %10s %10s %10s %9s %9s\n", "song", "raw", "kovax-lha", "jlha", "ours s",
                "jlha s");
    for (const fs::path& song : songs) {
        const std::string file = song.filename().string();
        fs::copy_file(song, file, fs::copy_options::overwrite_existing);
        double best[2] = {1e30, 1e30};
        const Packer* packers[2] = {&ours, &theirs};
        for (int round = 0; round < rounds; ++round) {
            for (int p = 0; p < 2; ++p) {
                const double seconds = TimeOne(*packers[p], packers[p]->name + ".lzh", file);
                if (seconds < 0) {
                    std::printf("lh5_bench: %s failed on %s\n", packers[p]->name.c_str(),
                                file.c_str());
                    return 1;
                }
                best[p] = std::min(best[p], seconds);
            }
        }
        const std::uintmax_t oursBytes = fs::file_size("kovax-lha.lzh");
        const std::uintmax_t theirsBytes = fs::file_size("jlha.lzh");
        const std::uintmax_t raw = fs::file_size(file);
        std::printf("%-28s %10ju %10ju %10ju %9.3f %9.3f\n", song.stem().c_str(), raw, oursBytes,
                    theirsBytes, best[0], best[1]);
        totalRaw += raw;
        totalOurs.bytes += oursBytes;
        totalOurs.seconds += best[0];
        totalTheirs.bytes += theirsBytes;
        totalTheirs.seconds += best[1];
        fs::remove(file);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);

    const double sizeRatio =
        static_cast<double>(totalOurs.bytes) / static_cast<double>(totalTheirs.bytes);
    const double speedRatio = totalTheirs.seconds / totalOurs.seconds;
    std::printf("%-28s %10ju %10ju %10ju %9.3f %9.3f\n", "total", totalRaw, totalOurs.bytes,
                totalTheirs.bytes, totalOurs.seconds, totalTheirs.seconds);
    std::printf("size ours/jlha: %.4f (goal <= 1)\n", sizeRatio);
    std::printf("time jlha/ours: %.2f (goal >= %.0f)\n", speedRatio, kSpeedGoal);
    return sizeRatio <= 1.0 && speedRatio >= kSpeedGoal ? 0 : 1;
}
