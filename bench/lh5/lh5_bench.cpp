// lh5_bench: kovax-lha on the raw songs of the YM corpus, each file packed by
// its own process, against the classic Unix LHA (the figures of
// classic-lha.tsv, when the corpus has them) and against jlha run here.
//
//   lh5_bench [--rounds N] [--no-valgrind]
//
// Prints, per song and in total: the archive size and its ratio to the classic
// packer's, callgrind's instruction count of the packing process (valgrind
// installed), the wall time against jlha (medians of N alternating runs,
// default 5) and the peak memory; then the cost of unpacking the largest song,
// the peak memory (GNU time, else wait4) on 32 MB of the songs, on 8 MB of
// random bytes and on a member that states 4 GB, and
// every goal with its figure. The corpus is $KOVAX_YM_CORPUS, else
// ../shared/ym-corpus beside the sources. Exit code 0 when every goal that
// could be measured is met (or there is no corpus), 1 otherwise.
#include "child_process.h"
#include "corpus.h"
#include "support/run_command.h"
#include "tools/ym_corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovax::bench::ChildRun;
using kovax::bench::Song;

// The goals, as the figures they are checked against.
constexpr std::uintmax_t kTotalBytesGoal = 455000; // archive bytes on the corpus, at most
constexpr double kClassicTotalRatioGoal = 0.94;    // total over the classic packer's, at most
constexpr double kWorstFileRatioGoal = 1.01;       // any file over the classic packer's, at most
constexpr std::uint64_t kClassicInstructions = 2258000000; // the classic packer's total, when
                                                           // classic-lha.tsv is missing
constexpr double kInstructionRatioGoal = 1.0;     // total over the classic packer's, at most
constexpr double kSpeedGoal = 5.0;                // jlha's wall time over ours, at least
constexpr long kPeakGoalKb = 8 * 1024;            // any run, at most
constexpr std::uint64_t kDecodeGoal = 46800000;   // instructions to test the largest song, at most
constexpr std::uintmax_t kLargeInput = 32u << 20; // bytes of the large input
constexpr std::uintmax_t kRandomInput = 8u << 20; // bytes of the random input
constexpr int kDefaultRounds = 5;

struct Settings {
    int rounds = kDefaultRounds; // timed runs of each packer per song
    bool valgrind = true;        // count instructions when valgrind is there
};

// One song's figures; a figure of 0 was not measured.
struct SongResult {
    Song song;                                           // the input
    std::uintmax_t ours = 0;                             // our archive's bytes
    std::optional<kovax::bench::ClassicFigures> classic; // the classic packer's figures
    std::uintmax_t jlha = 0;                             // jlha's archive's bytes
    std::uint64_t instructions = 0;                      // of our packing process
    double oursSeconds = 0;                              // median wall time
    double jlhaSeconds = 0;                              // median wall time
    long peakKb = 0;                                     // our largest resident set
};

std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Millions(std::uint64_t instructions) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f M", static_cast<double>(instructions) / 1e6);
    return text;
}

std::string Megabytes(long kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(kb) / 1024.0);
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// callgrind's count of the instructions of `argv`, or nullopt when it failed.
std::optional<std::uint64_t> Instructions(const std::string& valgrind,
                                          const std::vector<std::string>& argv,
                                          const fs::path& cwd) {
    std::vector<std::string> command{valgrind, "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null"};
    command.insert(command.end(), argv.begin(), argv.end());
    const ChildRun run = kovax::bench::RunChild(command, cwd, true);
    const std::size_t at = run.errors.find("refs:");
    if (!kovax::bench::Succeeded(run) || at == std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    for (std::size_t i = at + 5; i < run.errors.size() && run.errors[i] != '\n'; ++i) {
        if (run.errors[i] >= '0' && run.errors[i] <= '9') {
            count = count * 10 + static_cast<std::uint64_t>(run.errors[i] - '0');
        }
    }
    return count;
}

// The outside programs the benchmark uses; "" for one that is not installed.
struct Tools {
    std::string valgrind; // counts instructions
    std::string jlha;     // the packer to beat on wall time
    std::string time;     // GNU time, for peak memory
};

ChildRun Peak(const std::vector<std::string>& argv, const fs::path& cwd, const Tools& tools) {
    return kovax::bench::RunMeasuringMemory(argv, cwd, tools.time);
}

std::vector<std::string> PackCommand(const std::string& archive, const std::string& file) {
    return {KOVAX_LHA_EXE, "a", "-m", "-h0", "-n2", archive, file};
}

// Packs `song` in `work` every way the benchmark measures it.
SongResult MeasureSong(const Song& song, const Settings& settings, const Tools& tools,
                       const fs::path& work) {
    const std::string& jlha = tools.jlha;
    SongResult result;
    result.song = song;
    // The classic packer was given NAME.bin, which its archive stores.
    const std::string file = song.name + ".bin";
    fs::copy_file(song.path, work / file, fs::copy_options::overwrite_existing);
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < settings.rounds; ++round) {
        fs::remove(work / "ours.lzh");
        const ChildRun run = kovax::bench::RunChild(PackCommand("ours.lzh", file), work);
        if (!kovax::bench::Succeeded(run)) {
            std::fprintf(stderr, "lh5_bench: kovax-lha failed on %s\n", file.c_str());
            std::exit(1);
        }
        ours.push_back(run.seconds);
        if (!jlha.empty()) {
            fs::remove(work / "jlha.lzh");
            const ChildRun other = kovax::bench::RunChild({jlha, "a0o5q", "jlha.lzh", file}, work);
            if (!kovax::bench::Succeeded(other) || !fs::exists(work / "jlha.lzh")) {
                std::fprintf(stderr, "lh5_bench: jlha failed on %s\n", file.c_str());
                std::exit(1);
            }
            theirs.push_back(other.seconds);
        }
    }
    result.ours = fs::file_size(work / "ours.lzh");
    result.oursSeconds = Median(ours);
    if (!jlha.empty()) {
        result.jlha = fs::file_size(work / "jlha.lzh");
        result.jlhaSeconds = Median(theirs);
    }
    if (!kovax::bench::Succeeded(kovax::bench::RunChild({KOVAX_LHA_EXE, "t", "ours.lzh"}, work))) {
        std::fprintf(stderr, "lh5_bench: kovax-lha does not read back %s\n", file.c_str());
        std::exit(1);
    }
    fs::remove(work / "measured.lzh");
    result.peakKb = Peak(PackCommand("measured.lzh", file), work, tools).peakKb;
    if (!tools.valgrind.empty()) {
        fs::remove(work / "counted.lzh");
        result.instructions =
            Instructions(tools.valgrind, PackCommand("counted.lzh", file), work).value_or(0);
    }
    fs::remove(work / file);
    return result;
}

// Writes `size` bytes of the corpus songs one after the other, as often as it takes.
void WriteLargeInput(const std::vector<Song>& songs, const fs::path& file, std::uintmax_t size) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> bytes;
    for (std::uintmax_t written = 0; written < size;) {
        for (const Song& song : songs) {
            std::ifstream in(song.path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uintmax_t>(bytes.size(), size - written));
            out.write(bytes.data(), static_cast<std::streamsize>(count));
            written += count;
            if (written == size) {
                break;
            }
        }
    }
}

// Writes `size` bytes of a fixed pseudo-random sequence: nothing to match, one
// symbol for every byte, the most the writer ever holds of them.
void WriteRandomBytes(const fs::path& file, std::uintmax_t size) {
    std::mt19937 generator(1);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() >> 24);
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

// Rewrites the original size of the first member of `archive` to 4 GB less a
// byte, with the header checksum to match.
void StateFourGigabytes(const fs::path& archive) {
    std::fstream file(archive, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<unsigned char> header(2);
    file.read(reinterpret_cast<char*>(header.data()), 2);
    header.resize(2u + header[0]);
    file.read(reinterpret_cast<char*>(header.data()) + 2, header[0]);
    constexpr std::size_t kOriginalSizeOffset = 11;
    std::fill_n(header.begin() + kOriginalSizeOffset, 4, 0xFF);
    unsigned sum = 0;
    for (std::size_t i = 2; i < header.size(); ++i) {
        sum += header[i];
    }
    header[1] = static_cast<unsigned char>(sum);
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(header.data()),
               static_cast<std::streamsize>(header.size()));
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-valgrind") {
            settings.valgrind = false;
        } else {
            std::fprintf(stderr, "usage: lh5_bench [--rounds N] [--no-valgrind]\n");
            return 2;
        }
    }
    const fs::path corpus = kovax::test::YmCorpusDir(KOVAX_SOURCE_DIR);
    if (!fs::is_directory(corpus / "raw")) {
        std::printf("lh5_bench: no corpus at %s; nothing measured\n", corpus.c_str());
        return 0;
    }
    const std::vector<Song> songs = kovax::bench::CorpusSongs(corpus);
    const auto classic = kovax::bench::ReadClassicTable(corpus / "classic-lha.tsv");
    Tools tools;
    tools.valgrind = settings.valgrind ? kovax::test::FindTool("valgrind") : "";
    tools.jlha = kovax::test::FindTool("jlha");
    tools.time = kovax::test::FindTool("time");
    const std::string& valgrind = tools.valgrind;
    const std::string& jlha = tools.jlha;
    const fs::path work = fs::temp_directory_path() / ("lh5_bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::printf("lh5_bench: %zu songs from %s; classic figures %s; %s; %s; %s; %d rounds\n",
                songs.size(), corpus.c_str(), classic.empty() ? "missing" : "from classic-lha.tsv",
                tools.time.empty() ? "peak memory by wait4 (counts the benchmark's own pages)"
                                   : "peak memory by GNU time",
                valgrind.empty() ? "no valgrind (no instruction counts)"
                                 : "instructions by callgrind",
                jlha.empty() ? "no jlha (no wall times against it)" : "jlha for the wall time",
                settings.rounds);
    std::printf("%-26s %10s %9s %9s %7s %9s %10s %10s %8s %8s %8s\n", "song", "raw", "ours",
                "classic", "ratio", "jlha", "ours Ir", "classic Ir", "ours ms", "jlha ms",
                "peak KB");
    std::vector<SongResult> results;
    for (const Song& song : songs) {
        SongResult r = MeasureSong(song, settings, tools, work);
        const auto it = classic.find(song.name);
        if (it != classic.end()) {
            r.classic = it->second;
        }
        const std::string ratio =
            r.classic
                ? Fixed(static_cast<double>(r.ours) / static_cast<double>(r.classic->archiveBytes),
                        4)
                : "-";
        std::printf(
            "%-26s %10ju %9ju %9s %7s %9s %10s %10s %8.1f %8s %8ld\n", song.name.c_str(),
            song.bytes, r.ours, r.classic ? std::to_string(r.classic->archiveBytes).c_str() : "-",
            ratio.c_str(), jlha.empty() ? "-" : std::to_string(r.jlha).c_str(),
            r.instructions ? Grouped(r.instructions / 1000).c_str() : "-",
            r.classic ? Grouped(r.classic->instructions / 1000).c_str() : "-", r.oursSeconds * 1000,
            jlha.empty() ? "-" : Fixed(r.jlhaSeconds * 1000, 1).c_str(), r.peakKb);
        results.push_back(std::move(r));
    }

    // Totals.
    std::uintmax_t raw = 0, ours = 0, theirs = 0, classicBytes = 0;
    std::uint64_t instructions = 0, classicInstructions = 0;
    double oursSeconds = 0, jlhaSeconds = 0, worstRatio = 0;
    long peakKb = 0;
    std::string worstSong = "-";
    bool everyClassic = !classic.empty();
    for (const SongResult& r : results) {
        raw += r.song.bytes;
        ours += r.ours;
        theirs += r.jlha;
        instructions += r.instructions;
        oursSeconds += r.oursSeconds;
        jlhaSeconds += r.jlhaSeconds;
        peakKb = std::max(peakKb, r.peakKb);
        if (!r.classic) {
            everyClassic = false;
            continue;
        }
        classicBytes += r.classic->archiveBytes;
        classicInstructions += r.classic->instructions;
        const double ratio =
            static_cast<double>(r.ours) / static_cast<double>(r.classic->archiveBytes);
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worstSong = r.song.name;
        }
    }
    std::printf("%-26s %10ju %9ju %9s %7s %9s %10s %10s %8.1f %8s %8ld\n", "total", raw, ours,
                everyClassic ? std::to_string(classicBytes).c_str() : "-", "",
                jlha.empty() ? "-" : std::to_string(theirs).c_str(),
                valgrind.empty() ? "-" : Grouped(instructions / 1000).c_str(),
                everyClassic ? Grouped(classicInstructions / 1000).c_str() : "-",
                oursSeconds * 1000, jlha.empty() ? "-" : Fixed(jlhaSeconds * 1000, 1).c_str(),
                peakKb);
    std::printf("(Ir in thousands; times are medians of %d alternating runs)\n\n", settings.rounds);

    // Unpacking the largest song, and memory on inputs of any size.
    const auto largest = std::max_element(
        songs.begin(), songs.end(), [](const Song& a, const Song& b) { return a.bytes < b.bytes; });
    fs::copy_file(largest->path, work / "largest.bin", fs::copy_options::overwrite_existing);
    kovax::bench::RunChild(PackCommand("largest.lzh", "largest.bin"), work);
    const ChildRun testRun = Peak({KOVAX_LHA_EXE, "t", "largest.lzh"}, work, tools);
    const std::optional<std::uint64_t> decode =
        valgrind.empty() ? std::nullopt
                         : Instructions(valgrind, {KOVAX_LHA_EXE, "t", "largest.lzh"}, work);

    WriteLargeInput(songs, work / "large.bin", kLargeInput);
    const ChildRun largePack = Peak(PackCommand("large.lzh", "large.bin"), work, tools);
    const ChildRun largeTest = Peak({KOVAX_LHA_EXE, "t", "large.lzh"}, work, tools);
    WriteRandomBytes(work / "random.bin", kRandomInput);
    const ChildRun randomPack = Peak(PackCommand("random.lzh", "random.bin"), work, tools);
    const ChildRun randomTest = Peak({KOVAX_LHA_EXE, "t", "random.lzh"}, work, tools);

    fs::copy_file(songs.front().path, work / "small.bin", fs::copy_options::overwrite_existing);
    kovax::bench::RunChild(PackCommand("stated.lzh", "small.bin"), work);
    StateFourGigabytes(work / "stated.lzh");
    const std::uintmax_t statedBytes = fs::file_size(work / "stated.lzh");
    const ChildRun statedTest = Peak({KOVAX_LHA_EXE, "t", "stated.lzh"}, work, tools);
    const ChildRun trivial = Peak({KOVAX_LHA_EXE, "--version"}, work, tools);
    fs::remove_all(work);

    std::printf("unpacking %s (t): %s instructions, %s, %.1f ms\n", largest->name.c_str(),
                decode ? Millions(*decode).c_str() : "-", Megabytes(testRun.peakKb).c_str(),
                testRun.seconds * 1000);
    std::printf("32 MB of the corpus in one file: a %s, %.0f ms; t %s, %.0f ms\n",
                Megabytes(largePack.peakKb).c_str(), largePack.seconds * 1000,
                Megabytes(largeTest.peakKb).c_str(), largeTest.seconds * 1000);
    std::printf("8 MB of random bytes: a %s, %.0f ms; t %s, %.0f ms\n",
                Megabytes(randomPack.peakKb).c_str(), randomPack.seconds * 1000,
                Megabytes(randomTest.peakKb).c_str(), randomTest.seconds * 1000);
    std::printf("a %ju-byte archive stating a 4 GB member: t exits %d after %.1f ms, %s\n",
                statedBytes, statedTest.exitStatus, statedTest.seconds * 1000,
                Megabytes(statedTest.peakKb).c_str());
    std::printf("kovax-lha --version: %s\n\n", Megabytes(trivial.peakKb).c_str());

    // The goals.
    bool all = Succeeded(largePack) && Succeeded(largeTest) && Succeeded(randomPack) &&
               Succeeded(randomTest) && statedTest.exitStatus == 1;
    const auto goal = [&all](bool met) {
        all = all && met;
        return Verdict(met);
    };
    // The goal in bytes is the corpus's: it holds where classic-lha.tsv covers every song.
    if (everyClassic) {
        std::printf("size: %s bytes (goal <= %s): %s\n", Grouped(ours).c_str(),
                    Grouped(kTotalBytesGoal).c_str(), goal(ours <= kTotalBytesGoal));
    } else {
        std::printf("size: %s bytes\n", Grouped(ours).c_str());
    }
    if (everyClassic) {
        const double ratio = static_cast<double>(ours) / static_cast<double>(classicBytes);
        std::printf("size against the classic packer: %.4f of %s bytes (goal <= %.2f): %s\n", ratio,
                    Grouped(classicBytes).c_str(), kClassicTotalRatioGoal,
                    goal(ratio <= kClassicTotalRatioGoal));
        std::printf("worst file against the classic packer: %.4f, %s (goal <= %.2f): %s\n",
                    worstRatio, worstSong.c_str(), kWorstFileRatioGoal,
                    goal(worstRatio <= kWorstFileRatioGoal));
    } else {
        std::printf("size against the classic packer: no classic-lha.tsv, not measured\n");
    }
    if (!valgrind.empty()) {
        const std::uint64_t reference = everyClassic ? classicInstructions : kClassicInstructions;
        const double ratio = static_cast<double>(instructions) / static_cast<double>(reference);
        std::printf("instructions: %s against the classic packer's %s, %.3fx (goal <= %.1fx): %s\n",
                    Millions(instructions).c_str(), Millions(reference).c_str(), ratio,
                    kInstructionRatioGoal, goal(ratio <= kInstructionRatioGoal));
        std::printf("unpacking %s: %s instructions (goal <= %s): %s\n", largest->name.c_str(),
                    decode ? Millions(*decode).c_str() : "-", Millions(kDecodeGoal).c_str(),
                    goal(decode && *decode <= kDecodeGoal));
    } else {
        std::printf("instructions: no valgrind, not measured\n");
    }
    if (!jlha.empty()) {
        const double speed = jlhaSeconds / oursSeconds;
        std::printf(
            "wall time: jlha %.0f ms, kovax-lha %.0f ms, %.1fx faster (goal >= %.0fx): %s\n",
            jlhaSeconds * 1000, oursSeconds * 1000, speed, kSpeedGoal, goal(speed >= kSpeedGoal));
    } else {
        std::printf("wall time: no jlha, not measured\n");
    }
    const long peak = std::max({peakKb, testRun.peakKb, largePack.peakKb, largeTest.peakKb,
                                randomPack.peakKb, randomTest.peakKb, statedTest.peakKb});
    std::printf("peak memory: %s at most over every run (goal <= %s): %s\n",
                Megabytes(peak).c_str(), Megabytes(kPeakGoalKb).c_str(), goal(peak <= kPeakGoalKb));
    return all ? 0 : 1;
}
