// lh5_bench: kovax-lha on the raw songs of the YM corpus, each file packed by
// its own process, against the classic Unix LHA (LHa for UNIX 1.14i: the
// figures of classic-lha.tsv, and the program itself when it is here) and
// against what kovax-lha wrote before its encoder was reworked
// (baseline-sizes.tsv beside this file).
//
//   lh5_bench [--rounds N] [--no-valgrind] [--packer PATH]
//
// Prints, per song and in total: the archive size against the baseline and
// the classic packer's, callgrind's instruction count of the packing process
// (valgrind installed) against the classic packer's, the wall time (medians
// of N alternating runs, default 5) and the peak memory; the wall time of one
// archive of every song; then the cost of unpacking the largest song, the peak
// memory (GNU time, else wait4) on 32 MB of the songs, on 8 MB of random bytes
// and on a member that states 4 GB, and every goal with its figure, its limit
// and whether it is met. PATH is the kovax-lha to measure (bench/run gives the
// Release build's), by default the one built beside this benchmark.
//
// The classic packer is $LHA_CLASSIC, else `lha` on PATH when it says it is
// LHa for UNIX (Debian's `lha` is jlha); without it the wall-time goals are not
// measured, and jlha's wall time is shown instead. The corpus is
// $KOVAX_YM_CORPUS, else ../shared/ym-corpus beside the sources. Exit code 0
// when every goal that could be measured is met (or there is no corpus), 1
// otherwise.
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
#include <map>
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
constexpr std::uintmax_t kTotalBytesGoal = 448000; // archive bytes on the corpus, at most
constexpr double kClassicTotalRatioGoal = 0.94;    // total over the classic packer's, at most
constexpr double kWorstFileRatioGoal = 1.01;       // any file over the classic packer's, at most
constexpr std::uint64_t kClassicInstructions = 2258000000; // the classic packer's total, when
                                                           // classic-lha.tsv is missing
constexpr double kInstructionRatioGoal = 1.0;     // total over the classic packer's, at most
constexpr double kFileInstructionRatioGoal = 1.1; // any file over the classic packer's, at most
constexpr double kWallTimeGoal = 1.0;             // our wall time over the classic packer's
constexpr long kCorpusPeakGoalKb = 4 * 1024;      // packing any song, at most
constexpr long kPeakGoalKb = 8 * 1024;            // any run, at most
constexpr std::uint64_t kDecodeGoal = 46800000;   // instructions to test the largest song, at most
constexpr std::uintmax_t kLargeInput = 32u << 20; // bytes of the large input
constexpr std::uintmax_t kRandomInput = 8u << 20; // bytes of the random input
constexpr int kDefaultRounds = 5;

struct Settings {
    int rounds = kDefaultRounds;      // timed runs of each packer per song
    bool valgrind = true;             // count instructions when valgrind is there
    std::string ours = KOVAX_LHA_EXE; // the kovax-lha measured
};

// One song's figures; a figure of 0 was not measured.
struct SongResult {
    Song song;                                           // the input
    std::uintmax_t ours = 0;                             // our archive's bytes
    std::uintmax_t baseline = 0;                         // the baseline's archive bytes
    std::optional<kovax::bench::ClassicFigures> classic; // the classic packer's figures
    std::uint64_t instructions = 0;                      // of our packing process
    double oursSeconds = 0;                              // median wall time
    double classicSeconds = 0;                           // median wall time of the classic packer
    double jlhaSeconds = 0;                              // median wall time of jlha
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
    std::string ours;     // the kovax-lha measured
    std::string valgrind; // counts instructions
    std::string classic;  // LHa for UNIX, the packer to beat on wall time
    std::string jlha;     // shown for the wall time where the classic packer is missing
    std::string time;     // GNU time, for peak memory
};

// LHa for UNIX: $LHA_CLASSIC, else an `lha` on PATH that names itself so.
std::string FindClassic() {
    if (const char* named = std::getenv("LHA_CLASSIC"); named != nullptr && *named != '\0') {
        return ::access(named, X_OK) == 0 ? fs::absolute(named).string() : "";
    }
    const std::string lha = kovax::test::FindTool("lha");
    if (lha.empty()) {
        return "";
    }
    kovax::test::Command version;
    version.argv = {lha, "--version"};
    version.timeoutSeconds = 10;
    const kovax::test::CommandResult result = kovax::test::RunCommand(version);
    const bool classic = (result.out + result.err).find("LHa for UNIX") != std::string::npos;
    return classic ? lha : "";
}

ChildRun Peak(const std::vector<std::string>& argv, const fs::path& cwd, const Tools& tools) {
    return kovax::bench::RunMeasuringMemory(argv, cwd, tools.time);
}

std::vector<std::string> PackCommand(const Tools& tools, const std::string& archive,
                                     const std::vector<std::string>& files) {
    std::vector<std::string> argv{tools.ours, "a", "-m", "-h0", "-n2", archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

// The classic packer as classic-lha.tsv ran it: lh5, generic level-0 headers.
std::vector<std::string> ClassicCommand(const Tools& tools, const std::string& archive,
                                        const std::vector<std::string>& files) {
    std::vector<std::string> argv{tools.classic, "-a", "-q", "-o5", "-g", archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

std::vector<std::string> JlhaCommand(const Tools& tools, const std::string& archive,
                                     const std::vector<std::string>& files) {
    std::vector<std::string> argv{tools.jlha, "a0o5q", archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

// The median wall times of `rounds` alternating runs of each command, each
// writing `archive` in `work` afresh; an empty command is skipped (0).
std::vector<double> AlternatingMedians(const std::vector<std::vector<std::string>>& commands,
                                       const std::string& archive, int rounds,
                                       const fs::path& work) {
    std::vector<std::vector<double>> times(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (commands[c].empty()) {
                continue;
            }
            fs::remove(work / archive);
            const ChildRun run = kovax::bench::RunChild(commands[c], work);
            if (!kovax::bench::Succeeded(run) || !fs::exists(work / archive)) {
                std::fprintf(stderr, "lh5_bench: %s failed on %s\n", commands[c][0].c_str(),
                             archive.c_str());
                std::exit(1);
            }
            times[c].push_back(run.seconds);
        }
    }
    std::vector<double> medians;
    for (const std::vector<double>& t : times) {
        medians.push_back(t.empty() ? 0 : Median(t));
    }
    return medians;
}

// Packs `song` in `work` every way the benchmark measures it.
SongResult MeasureSong(const Song& song, const Settings& settings, const Tools& tools,
                       const fs::path& work) {
    SongResult result;
    result.song = song;
    // The classic packer was given NAME.bin, which its archive stores.
    const std::string file = song.name + ".bin";
    fs::copy_file(song.path, work / file, fs::copy_options::overwrite_existing);
    const std::vector<double> medians = AlternatingMedians(
        {PackCommand(tools, "song.lzh", {file}),
         tools.classic.empty() ? std::vector<std::string>{}
                               : ClassicCommand(tools, "song.lzh", {file}),
         tools.jlha.empty() ? std::vector<std::string>{} : JlhaCommand(tools, "song.lzh", {file})},
        "song.lzh", settings.rounds, work);
    result.oursSeconds = medians[0];
    result.classicSeconds = medians[1];
    result.jlhaSeconds = medians[2];
    fs::remove(work / "ours.lzh");
    kovax::bench::RunChild(PackCommand(tools, "ours.lzh", {file}), work);
    result.ours = fs::file_size(work / "ours.lzh");
    if (!kovax::bench::Succeeded(kovax::bench::RunChild({tools.ours, "t", "ours.lzh"}, work))) {
        std::fprintf(stderr, "lh5_bench: kovax-lha does not read back %s\n", file.c_str());
        std::exit(1);
    }
    fs::remove(work / "measured.lzh");
    result.peakKb = Peak(PackCommand(tools, "measured.lzh", {file}), work, tools).peakKb;
    if (!tools.valgrind.empty()) {
        fs::remove(work / "counted.lzh");
        result.instructions =
            Instructions(tools.valgrind, PackCommand(tools, "counted.lzh", {file}), work)
                .value_or(0);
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
        } else if (arg == "--packer" && i + 1 < argc) {
            settings.ours = fs::absolute(argv[++i]).string();
        } else {
            std::fprintf(stderr, "usage: lh5_bench [--rounds N] [--no-valgrind] [--packer PATH]\n");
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
    const auto baseline = kovax::bench::ReadBaselineSizes(fs::path(KOVAX_SOURCE_DIR) / "bench" /
                                                          "lh5" / "baseline-sizes.tsv");
    Tools tools;
    tools.ours = settings.ours;
    tools.valgrind = settings.valgrind ? kovax::test::FindTool("valgrind") : "";
    tools.classic = FindClassic();
    tools.jlha = kovax::test::FindTool("jlha");
    tools.time = kovax::test::FindTool("time");
    const std::string& valgrind = tools.valgrind;
    const fs::path work = fs::temp_directory_path() / ("lh5_bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::printf("lh5_bench: %s\n", tools.ours.c_str());
    std::printf("lh5_bench: %zu songs from %s; classic figures %s; %s; %s; %s; %d rounds\n",
                songs.size(), corpus.c_str(), classic.empty() ? "missing" : "from classic-lha.tsv",
                tools.time.empty() ? "peak memory by wait4 (counts the benchmark's own pages)"
                                   : "peak memory by GNU time",
                valgrind.empty() ? "no valgrind (no instruction counts)"
                                 : "instructions by callgrind",
                tools.classic.empty()
                    ? "no LHa for UNIX (set LHA_CLASSIC): wall times against jlha, no goal"
                    : ("wall times against " + tools.classic).c_str(),
                settings.rounds);
    const char* otherName = tools.classic.empty() ? "jlha ms" : "classic ms";
    std::printf("%-24s %9s %7s %7s %7s %6s %9s %9s %5s %8s %10s %7s\n", "song", "raw", "ours",
                "before", "classic", "ratio", "ours Ir", "class. Ir", "ratio", "ours ms", otherName,
                "peak KB");
    std::vector<SongResult> results;
    for (const Song& song : songs) {
        SongResult r = MeasureSong(song, settings, tools, work);
        if (const auto it = classic.find(song.name); it != classic.end()) {
            r.classic = it->second;
        }
        if (const auto it = baseline.find(song.name); it != baseline.end()) {
            r.baseline = it->second;
        }
        const double other = tools.classic.empty() ? r.jlhaSeconds : r.classicSeconds;
        std::printf(
            "%-24s %9ju %7ju %7s %7s %6s %9s %9s %5s %8.1f %10s %7ld\n", song.name.c_str(),
            song.bytes, r.ours, r.baseline ? std::to_string(r.baseline).c_str() : "-",
            r.classic ? std::to_string(r.classic->archiveBytes).c_str() : "-",
            r.classic
                ? Fixed(static_cast<double>(r.ours) / static_cast<double>(r.classic->archiveBytes),
                        3)
                      .c_str()
                : "-",
            r.instructions ? Grouped(r.instructions / 1000).c_str() : "-",
            r.classic ? Grouped(r.classic->instructions / 1000).c_str() : "-",
            r.instructions && r.classic ? Fixed(static_cast<double>(r.instructions) /
                                                    static_cast<double>(r.classic->instructions),
                                                2)
                                              .c_str()
                                        : "-",
            r.oursSeconds * 1000, other > 0 ? Fixed(other * 1000, 1).c_str() : "-", r.peakKb);
        results.push_back(std::move(r));
    }

    // Totals.
    std::uintmax_t raw = 0, ours = 0, classicBytes = 0, baselineBytes = 0;
    std::uint64_t instructions = 0, classicInstructions = 0;
    double oursSeconds = 0, classicSeconds = 0, jlhaSeconds = 0, worstRatio = 0;
    double worstInstructionRatio = 0;
    long corpusPeakKb = 0;
    std::string worstSong = "-", worstInstructionSong = "-";
    std::vector<std::string> grown; // songs whose archive is larger than the baseline's
    bool everyClassic = !classic.empty();
    bool everyBaseline = !baseline.empty();
    for (const SongResult& r : results) {
        raw += r.song.bytes;
        ours += r.ours;
        instructions += r.instructions;
        oursSeconds += r.oursSeconds;
        classicSeconds += r.classicSeconds;
        jlhaSeconds += r.jlhaSeconds;
        corpusPeakKb = std::max(corpusPeakKb, r.peakKb);
        if (r.baseline == 0) {
            everyBaseline = false;
        } else {
            baselineBytes += r.baseline;
            if (r.ours > r.baseline) {
                grown.push_back(r.song.name + " " + std::to_string(r.ours) + " > " +
                                std::to_string(r.baseline));
            }
        }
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
        const double instructionRatio =
            static_cast<double>(r.instructions) / static_cast<double>(r.classic->instructions);
        if (r.instructions != 0 && instructionRatio > worstInstructionRatio) {
            worstInstructionRatio = instructionRatio;
            worstInstructionSong = r.song.name;
        }
    }
    const double otherSeconds = tools.classic.empty() ? jlhaSeconds : classicSeconds;
    std::printf(
        "%-24s %9ju %7ju %7s %7s %6s %9s %9s %5s %8.1f %10s %7ld\n", "total", raw, ours,
        everyBaseline ? std::to_string(baselineBytes).c_str() : "-",
        everyClassic ? std::to_string(classicBytes).c_str() : "-",
        everyClassic
            ? Fixed(static_cast<double>(ours) / static_cast<double>(classicBytes), 3).c_str()
            : "-",
        valgrind.empty() ? "-" : Grouped(instructions / 1000).c_str(),
        everyClassic ? Grouped(classicInstructions / 1000).c_str() : "-",
        !valgrind.empty() && everyClassic
            ? Fixed(static_cast<double>(instructions) / static_cast<double>(classicInstructions), 2)
                  .c_str()
            : "-",
        oursSeconds * 1000, otherSeconds > 0 ? Fixed(otherSeconds * 1000, 1).c_str() : "-",
        corpusPeakKb);
    std::printf("(before: kovax-lha before its encoder was reworked; Ir in thousands; times are "
                "medians of %d alternating runs)\n",
                settings.rounds);

    // One archive of every song.
    std::vector<std::string> files;
    for (const Song& song : songs) {
        files.push_back(song.name + ".bin");
        fs::copy_file(song.path, work / files.back(), fs::copy_options::overwrite_existing);
    }
    const std::vector<double> together = AlternatingMedians(
        {PackCommand(tools, "all.lzh", files),
         tools.classic.empty() ? std::vector<std::string>{}
                               : ClassicCommand(tools, "all.lzh", files),
         tools.jlha.empty() ? std::vector<std::string>{} : JlhaCommand(tools, "all.lzh", files)},
        "all.lzh", settings.rounds, work);
    fs::remove(work / "all.lzh");
    kovax::bench::RunChild(PackCommand(tools, "all.lzh", files), work);
    const std::uintmax_t togetherBytes = fs::file_size(work / "all.lzh");
    for (const std::string& file : files) {
        fs::remove(work / file);
    }
    std::printf("one archive of the %zu songs: %s bytes, %.1f ms; classic packer %s; jlha %s\n\n",
                songs.size(), Grouped(togetherBytes).c_str(), together[0] * 1000,
                together[1] > 0 ? (Fixed(together[1] * 1000, 1) + " ms").c_str() : "not here",
                together[2] > 0 ? (Fixed(together[2] * 1000, 1) + " ms").c_str() : "not here");

    // Unpacking the largest song, and memory on inputs of any size.
    const auto largest = std::max_element(
        songs.begin(), songs.end(), [](const Song& a, const Song& b) { return a.bytes < b.bytes; });
    fs::copy_file(largest->path, work / "largest.bin", fs::copy_options::overwrite_existing);
    kovax::bench::RunChild(PackCommand(tools, "largest.lzh", {"largest.bin"}), work);
    const ChildRun testRun = Peak({tools.ours, "t", "largest.lzh"}, work, tools);
    const std::optional<std::uint64_t> decode =
        valgrind.empty() ? std::nullopt
                         : Instructions(valgrind, {tools.ours, "t", "largest.lzh"}, work);

    WriteLargeInput(songs, work / "large.bin", kLargeInput);
    const ChildRun largePack = Peak(PackCommand(tools, "large.lzh", {"large.bin"}), work, tools);
    const ChildRun largeTest = Peak({tools.ours, "t", "large.lzh"}, work, tools);
    WriteRandomBytes(work / "random.bin", kRandomInput);
    const ChildRun randomPack = Peak(PackCommand(tools, "random.lzh", {"random.bin"}), work, tools);
    const ChildRun randomTest = Peak({tools.ours, "t", "random.lzh"}, work, tools);

    fs::copy_file(songs.front().path, work / "small.bin", fs::copy_options::overwrite_existing);
    kovax::bench::RunChild(PackCommand(tools, "stated.lzh", {"small.bin"}), work);
    StateFourGigabytes(work / "stated.lzh");
    const std::uintmax_t statedBytes = fs::file_size(work / "stated.lzh");
    const ChildRun statedTest = Peak({tools.ours, "t", "stated.lzh"}, work, tools);
    const ChildRun trivial = Peak({tools.ours, "--version"}, work, tools);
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
    // The goals in bytes are the corpus's: they hold where the tables cover every song.
    if (everyBaseline) {
        std::printf("size: %s bytes (goal <= %s): %s\n", Grouped(ours).c_str(),
                    Grouped(kTotalBytesGoal).c_str(), goal(ours <= kTotalBytesGoal));
        std::printf("files larger than before the rework (%s bytes): %zu (goal 0): %s\n",
                    Grouped(baselineBytes).c_str(), grown.size(), goal(grown.empty()));
        for (const std::string& song : grown) {
            std::printf("  %s\n", song.c_str());
        }
    } else {
        std::printf("size: %s bytes; no baseline-sizes.tsv for every song, not checked\n",
                    Grouped(ours).c_str());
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
        if (everyClassic) {
            std::printf("instructions, worst file against the classic packer: %.3fx, %s (goal <= "
                        "%.1fx): %s\n",
                        worstInstructionRatio, worstInstructionSong.c_str(),
                        kFileInstructionRatioGoal,
                        goal(worstInstructionRatio <= kFileInstructionRatioGoal));
        } else {
            std::printf("instructions per file: no classic-lha.tsv, not measured\n");
        }
        std::printf("unpacking %s: %s instructions (goal <= %s): %s\n", largest->name.c_str(),
                    decode ? Millions(*decode).c_str() : "-", Millions(kDecodeGoal).c_str(),
                    goal(decode && *decode <= kDecodeGoal));
    } else {
        std::printf("instructions: no valgrind, not measured\n");
    }
    if (!tools.classic.empty()) {
        const double separate = oursSeconds / classicSeconds;
        const double joined = together[0] / together[1];
        std::printf("wall time, %zu archives: %.0f ms against the classic packer's %.0f ms, %.3fx "
                    "(goal <= %.1fx): %s\n",
                    songs.size(), oursSeconds * 1000, classicSeconds * 1000, separate,
                    kWallTimeGoal, goal(separate <= kWallTimeGoal));
        std::printf("wall time, one archive of %zu songs: %.0f ms against the classic packer's "
                    "%.0f ms, %.3fx (goal <= %.1fx): %s\n",
                    songs.size(), together[0] * 1000, together[1] * 1000, joined, kWallTimeGoal,
                    goal(joined <= kWallTimeGoal));
    } else {
        std::printf("wall time against the classic packer: no LHa for UNIX here (set "
                    "LHA_CLASSIC), not measured\n");
    }
    if (!tools.jlha.empty()) {
        std::printf("wall time against jlha (no goal): %zu archives %.3fx, one archive %.3fx\n",
                    songs.size(), oursSeconds / jlhaSeconds, together[0] / together[2]);
    }
    std::printf("peak memory packing a song: %s at most (goal <= %s): %s\n",
                Megabytes(corpusPeakKb).c_str(), Megabytes(kCorpusPeakGoalKb).c_str(),
                goal(corpusPeakKb <= kCorpusPeakGoalKb));
    const long peak = std::max({corpusPeakKb, testRun.peakKb, largePack.peakKb, largeTest.peakKb,
                                randomPack.peakKb, randomTest.peakKb, statedTest.peakKb});
    std::printf("peak memory: %s at most over every run (goal <= %s): %s\n",
                Megabytes(peak).c_str(), Megabytes(kPeakGoalKb).c_str(), goal(peak <= kPeakGoalKb));
    return all ? 0 : 1;
}
