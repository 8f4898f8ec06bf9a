// replace_trials: the promises about the output, tried at hundreds of points.
// The end-to-end tests (tests/e2e/replace_test.cpp) try a handful of each.
//
//   replace_trials [--scale N] [--programs KOVAX KOVAX_LHA] [TRIAL ...]
//
// N (default 1) multiplies the points tried; KOVAX and KOVAX_LHA, both in one
// folder (kovax finds its archiver beside itself), are the programs tried,
// the ones of this build by default. TRIAL names the trials to run, all by
// default:
//   kill      SIGINT, SIGTERM and SIGKILL at points from 0 to 40 ms into a run
//             that converts (and packs) a song of 2 MB, packed and -nopack;
//             after SIGKILL, a second run to the same output
//   disk-full a tmpfs of many sizes (root only) and file-size limits, both modes
//   parallel  rounds of 64 runs at once to one output name, both modes
//   shrink    the input cut short at points while it is read
//   lha       kovax-lha alone: SIGINT, SIGTERM and SIGHUP at points while it
//             packs, and file-size limits with SIGXFSZ left at its default
// Every trial must end with the old output or the whole new one, the signal's
// status or a success or the expected error, and nothing left behind (after
// SIGKILL at most the run's folder, which must not harm the next run). Prints
// the outcomes of each trial; exit code 0 when no trial broke a promise.
#include "platform/platform.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kovax::xmbuild::XmCell;
using kovax::xmbuild::XmModule;

const Bytes kOld{'o', 'l', 'd'};
constexpr std::uint64_t kPage = 4096; // tmpfs counts whole pages

// What one run of a program did.
struct Ended {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 if none
    int orphans = 0;   // its children that outlived it (they came to us, the subreaper)
};

// The outcomes of one trial, by name, and the broken promises among them.
struct Tally {
    std::string name;
    std::map<std::string, int> outcomes;
    int broken = 0;

    void Count(const std::string& outcome, bool ok) {
        ++outcomes[ok ? outcome : "BROKEN: " + outcome];
        if (!ok) {
            ++broken;
        }
    }
    int Total() const {
        int n = 0;
        for (const auto& [outcome, count] : outcomes) {
            n += count;
        }
        return n;
    }
    void Print() const {
        std::printf("%-10s %5d trials\n", name.c_str(), Total());
        for (const auto& [outcome, count] : outcomes) {
            std::printf("    %5d  %s\n", count, outcome.c_str());
        }
    }
};

struct Programs {
    std::string kovax;
    std::string lha;
};

// Starts `argv` in `cwd` with output to `log`, the signals tried at their
// defaults, and a file-size limit when `limit` is given.
pid_t Start(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log,
            std::optional<std::uint64_t> limit = std::nullopt) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The signals tried start at their defaults, whatever this program got
    // (a background job has SIGINT ignored, and kovax keeps it so).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    if (limit) {
        const rlimit small{*limit, before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::setrlimit(RLIMIT_FSIZE, &before);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

// Waits for `pid`, then, unless other runs go on beside it, for every orphan
// it left us.
Ended Wait(pid_t pid, bool alone = true) {
    Ended ended;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        ended.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ended.signal = WTERMSIG(status);
    }
    while (alone && ::waitpid(-1, &status, 0) > 0) {
        ++ended.orphans;
    }
    return ended;
}

Ended Run(const std::vector<std::string>& argv, const fs::path& cwd,
          std::optional<std::uint64_t> limit = std::nullopt) {
    return Wait(Start(argv, cwd, cwd / "log.txt", limit));
}

// Starts `argv`, sends `signal` after `delay`, and waits.
Ended RunAndSignal(const std::vector<std::string>& argv, const fs::path& cwd,
                   std::chrono::microseconds delay, int signal) {
    const pid_t pid = Start(argv, cwd, cwd / "log.txt");
    std::this_thread::sleep_for(delay);
    ::kill(pid, signal);
    return Wait(pid);
}

Bytes Read(const fs::path& file) {
    return fs::exists(file) ? kovax::platform::ReadWholeFile(file.string()) : Bytes{};
}

void Write(const fs::path& file, const Bytes& bytes) {
    kovax::platform::WriteWholeFile(file.string(), bytes);
}

// The names in `dir` other than `known`, sorted.
std::vector<std::string> Others(const fs::path& dir, const std::set<std::string>& known) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (known.count(name) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The member of the archive `archive`, as kovax-lha extracts it; empty when none.
Bytes Member(const Programs& p, const fs::path& archive, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const Ended ended = Run({p.lha, "x", archive.string()}, scratch);
    Bytes member = ended.exitCode == 0 ? Read(scratch / "!!tmpym.bin") : Bytes{};
    fs::remove_all(scratch);
    return member;
}

// What the output holds: "old", "new" (the whole new song), or "damaged".
std::string OutputState(const Programs& p, const fs::path& out, bool packed, const Bytes& song,
                        const fs::path& scratch) {
    const Bytes now = Read(out);
    if (now == kOld) {
        return "old";
    }
    const Bytes ym = packed ? Member(p, out, scratch) : now;
    return ym == song ? "new" : "damaged";
}

std::vector<std::string> Args(const std::string& kovax, const std::string& output, bool pack) {
    std::vector<std::string> args{kovax, "song.xm", output};
    if (!pack) {
        args.push_back("-nopack");
    }
    return args;
}

// A song of 126,976 frames: a YM file of 2 MB, packed in some 20 ms.
XmModule LongSong() {
    XmModule m;
    m.name = "long";
    m.tempo = 31;
    kovax::xmbuild::XmInstrument inst;
    inst.name = "Beep";
    kovax::xmbuild::XmSample sample;
    sample.pcm8 = {0, 40, 80, 40, 0, -40, -80, -40};
    inst.samples.push_back(sample);
    m.instruments.push_back(inst);
    for (int p = 0; p < 64; ++p) {
        kovax::xmbuild::XmPattern pattern = kovax::xmbuild::EmptyPattern(64);
        for (int row = 0; row < 64; row += 4) {
            pattern.Set(row, (p + row) % 3,
                        XmCell{static_cast<std::uint8_t>(13 + (p * 7 + row) % 60), 1, 0, 0, 0});
        }
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return m;
}

// A small song of its own for each of 64 runs.
XmModule NumberedSong(int n) {
    XmModule m = LongSong();
    m.tempo = static_cast<std::uint16_t>(1 + n % 7);
    m.orders = {0};
    m.patterns.resize(1);
    m.patterns[0].Set(1 + n % 3, 1, XmCell{static_cast<std::uint8_t>(13 + n), 1, 0x40, 0, 0});
    return m;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGKILL:
        return "SIGKILL";
    default:
        return "signal";
    }
}

struct Trials {
    Programs p;
    int scale = 1;
    fs::path root;
    Bytes module;  // LongSong's module
    Bytes song;    // its YM file
    Bytes archive; // packed

    fs::path Fresh(const std::string& name) const {
        const fs::path dir = root / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

    Tally Kill() const {
        Tally t{"kill", {}, 0};
        const int points = 160 * scale; // 0 to 40 ms
        for (const bool pack : {true, false}) {
            for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
                for (int k = 0; k <= points; ++k) {
                    const fs::path dir = Fresh("kill");
                    Write(dir / "song.xm", module);
                    Write(dir / "out.ym", kOld);
                    const auto delay = std::chrono::microseconds(40000LL * k / points);
                    const Ended e = RunAndSignal(Args(p.kovax, "out.ym", pack), dir, delay, signal);
                    const std::string mode = pack ? "packed" : "unpacked";
                    const std::string head = mode + ", " + SignalName(signal) + ": ";
                    const std::string state =
                        OutputState(p, dir / "out.ym", pack, song, root / "scratch");
                    const bool ended = e.signal == signal || (e.signal == 0 && e.exitCode == 0);
                    t.Count(head + (e.signal != 0 ? "ended by the signal" : "finished first") +
                                ", output " + state,
                            ended && state != "damaged" && (e.signal != 0 || state == "new"));
                    const std::vector<std::string> left =
                        Others(dir, {"song.xm", "out.ym", "log.txt"});
                    if (e.orphans > 0) {
                        t.Count(head + "the archiver outlived kovax", signal == SIGKILL);
                    }
                    if (!left.empty()) {
                        const bool folder = left.size() == 1 && left[0].starts_with(".kovax-");
                        std::string what = folder ? "the run's folder left" : "left: " + left[0];
                        if (signal != SIGKILL) {
                            what += ", holding:";
                            for (const std::string& name : Others(dir / left[0], {})) {
                                what += " " + name;
                            }
                        }
                        t.Count(head + what, signal == SIGKILL && folder);
                    }
                    if (signal == SIGKILL) {
                        const Ended next = Run(Args(p.kovax, "out.ym", pack), dir);
                        const bool fine =
                            next.exitCode == 0 &&
                            OutputState(p, dir / "out.ym", pack, song, root / "scratch") == "new" &&
                            Others(dir, {"song.xm", "out.ym", "log.txt"}) == left;
                        t.Count(head + "the next run " + (fine ? "unharmed" : "harmed"), fine);
                    }
                }
            }
        }
        return t;
    }

    // One run to `dir`/small/out.ym; counts its outcome.
    void FullDiskRun(Tally& t, const fs::path& dir, bool pack, const std::string& what,
                     std::optional<std::uint64_t> limit) const {
        Write(dir / "song.xm", module);
        Write(dir / "small/out.ym", kOld);
        const Ended e = Run(Args(p.kovax, "small/out.ym", pack), dir, limit);
        const std::string state =
            OutputState(p, dir / "small/out.ym", pack, song, root / "scratch");
        const bool clean = Others(dir / "small", {"out.ym"}).empty();
        const std::string mode = pack ? "packed" : "unpacked";
        if (e.exitCode == 0) {
            t.Count(mode + ", " + what + ": fits, output " + state, state == "new" && clean);
        } else {
            t.Count(mode + ", " + what + ": exit " + std::to_string(e.exitCode) + ", output " +
                        state + (clean ? "" : ", something left"),
                    e.exitCode == 101 && state == "old" && clean);
        }
    }

    Tally DiskFull() const {
        Tally t{"disk-full", {}, 0};
        const std::uint64_t songPages = (song.size() + kPage - 1) / kPage;
        const std::uint64_t archivePages = (archive.size() + kPage - 1) / kPage;
        // Every size near the ends (nothing fits; the song fits, then the
        // archive too), and a stride between.
        std::set<std::uint64_t> sizes;
        const std::uint64_t stride = std::max<std::uint64_t>(1, 32 / scale);
        for (std::uint64_t pages = 1; pages <= 8; ++pages) {
            sizes.insert(pages);
        }
        for (std::uint64_t pages = 8; pages < songPages; pages += stride) {
            sizes.insert(pages);
        }
        for (std::uint64_t pages = songPages - 8; pages <= songPages + archivePages + 3; ++pages) {
            sizes.insert(pages);
        }
        bool mounted = false;
        for (const std::uint64_t pages : sizes) {
            for (const bool pack : {true, false}) {
                const fs::path dir = Fresh("full");
                fs::create_directories(dir / "small");
                const std::string options = "size=" + std::to_string(pages * kPage);
                if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, options.c_str()) != 0) {
                    break;
                }
                mounted = true;
                // The old output takes a page of its own until it is replaced.
                const bool between = pages > songPages && pages <= songPages + archivePages;
                FullDiskRun(t, dir, pack,
                            between ? "tmpfs: the song fits, the archive not" : "tmpfs", {});
                ::umount((dir / "small").c_str());
            }
        }
        if (!mounted) {
            std::printf("disk-full: no tmpfs could be mounted (root may); file-size limits only\n");
        }
        for (const std::uint64_t limit :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{100}, std::uint64_t{4096},
              std::uint64_t{65536}, std::uint64_t{1} << 20, std::uint64_t{song.size() - 1},
              std::uint64_t{song.size()}}) {
            for (const bool pack : {true, false}) {
                const fs::path dir = Fresh("full");
                fs::create_directories(dir / "small");
                FullDiskRun(t, dir, pack, "ulimit -f", limit);
            }
        }
        return t;
    }

    Tally Parallel() const {
        Tally t{"parallel", {}, 0};
        constexpr int kRuns = 64;
        std::vector<Bytes> songs; // the file of each run alone
        {
            const fs::path dir = Fresh("solo");
            for (int n = 0; n < kRuns; ++n) {
                Write(dir / "song.xm", kovax::xmbuild::BuildXm(NumberedSong(n)));
                Run(Args(p.kovax, "out.ym", false), dir);
                songs.push_back(Read(dir / "out.ym"));
            }
        }
        for (int round = 0; round < 10 * scale; ++round) {
            for (const bool pack : {true, false}) {
                const fs::path dir = Fresh("parallel");
                std::set<std::string> known{"out.ym"};
                for (int n = 0; n < kRuns; ++n) {
                    const std::string name = "song" + std::to_string(n) + ".xm";
                    Write(dir / name, kovax::xmbuild::BuildXm(NumberedSong(n)));
                    known.insert(name);
                    known.insert("log" + std::to_string(n) + ".txt");
                }
                std::vector<pid_t> runs;
                for (int n = 0; n < kRuns; ++n) {
                    std::vector<std::string> args{p.kovax, "song" + std::to_string(n) + ".xm",
                                                  "out.ym"};
                    if (!pack) {
                        args.push_back("-nopack");
                    }
                    runs.push_back(Start(args, dir, dir / ("log" + std::to_string(n) + ".txt")));
                }
                int failed = 0;
                for (const pid_t pid : runs) {
                    failed += Wait(pid, false).exitCode != 0;
                }
                const Bytes now = Read(dir / "out.ym");
                const Bytes ym = pack ? Member(p, dir / "out.ym", root / "scratch") : now;
                const bool one = std::find(songs.begin(), songs.end(), ym) != songs.end();
                const bool clean = Others(dir, known).empty();
                t.Count(std::string(pack ? "packed" : "unpacked") + ": " +
                            (one ? "the whole file of one run" : "a file of no run") +
                            (clean ? "" : ", something left") + (failed ? ", a run failed" : ""),
                        one && clean && failed == 0);
            }
        }
        return t;
    }

    Tally Shrink() const {
        Tally t{"shrink", {}, 0};
        XmModule m = LongSong();
        m.instruments[0].samples[0].pcm8.assign(std::size_t{8} << 20, 5);
        kovax::xmbuild::XmLayout layout;
        const Bytes big = kovax::xmbuild::BuildXm(m, &layout);
        const int points = 80 * scale; // 0 to 8 ms
        for (int k = 0; k <= points; ++k) {
            const fs::path dir = Fresh("shrink");
            Write(dir / "song.xm", big);
            const pid_t pid = Start(Args(p.kovax, "out.ym", false), dir, dir / "log.txt");
            std::this_thread::sleep_for(std::chrono::microseconds(8000LL * k / points));
            fs::resize_file(dir / "song.xm", layout.sampleData[0][0] + 100);
            const Ended e = Wait(pid);
            const std::string log = [&] {
                const Bytes bytes = Read(dir / "log.txt");
                return std::string(bytes.begin(), bytes.end());
            }();
            if (e.signal != 0) {
                t.Count(std::string("killed by ") + strsignal(e.signal), false);
            } else if (e.exitCode == 100) {
                t.Count("error 100",
                        log.find("  *** I/O error #100: read past the end of song.xm\n") !=
                            std::string::npos);
            } else {
                t.Count("exit " + std::to_string(e.exitCode), e.exitCode == 0);
            }
        }
        return t;
    }

    Tally Lha() const {
        Tally t{"lha", {}, 0};
        Bytes noise(std::size_t{2} << 20);
        std::uint32_t x = 12345;
        for (std::uint8_t& b : noise) {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        const int points = 50 * scale; // 0 to 250 ms
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            for (int k = 0; k <= points; ++k) {
                const fs::path dir = Fresh("lha");
                Write(dir / "!!tmpym.bin", noise);
                const Ended e =
                    RunAndSignal({p.lha, "m", "-m", "-h0", "-n2", "SONG.YM", "!!tmpym.bin"}, dir,
                                 std::chrono::microseconds(250000LL * k / points), signal);
                const std::vector<std::string> left = Others(dir, {"log.txt"});
                const std::string head = std::string(SignalName(signal)) + ": ";
                // The archive put in place, the file to move still there or
                // gone: the signal came after the work (or the end of it).
                const bool archived =
                    fs::exists(dir / "SONG.YM") && Run({p.lha, "t", "SONG.YM"}, dir).exitCode == 0;
                const std::vector<std::string> before{"!!tmpym.bin"};
                const std::vector<std::string> after{"SONG.YM"};
                const std::vector<std::string> between{"!!tmpym.bin", "SONG.YM"};
                std::string names;
                for (const std::string& name : left) {
                    names += " " + name;
                }
                if (e.signal == signal) {
                    const bool fine =
                        left == before || (archived && (left == between || left == after));
                    t.Count(head + "ended by the signal, left:" + names, fine);
                } else {
                    t.Count(head + "finished first, left:" + names,
                            e.exitCode == 0 && left == after && archived);
                }
            }
        }
        for (const std::uint64_t limit :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{512}, std::uint64_t{4096},
              std::uint64_t{65536}, std::uint64_t{1} << 20}) {
            const fs::path dir = Fresh("lha");
            Write(dir / "song.bin", noise);
            const Ended e = Run({p.lha, "a", "song.lzh", "song.bin"}, dir, limit);
            t.Count("file-size limit (SIGXFSZ at its default): exit " + std::to_string(e.exitCode) +
                        (e.signal ? ", killed" : ""),
                    e.exitCode == 101 && Others(dir, {"song.bin", "log.txt"}).empty());
        }
        return t;
    }
};

} // namespace

int main(int argc, char** argv) {
    Trials trials;
    trials.p = Programs{KOVAX_EXE, KOVAX_LHA_EXE};
    std::set<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            trials.scale = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--programs" && i + 2 < argc) {
            trials.p = Programs{argv[i + 1], argv[i + 2]};
            i += 2;
        } else {
            chosen.insert(arg);
        }
    }
    // Children of kovax that it leaves behind come to this process, which counts them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    char pattern[] = "/tmp/kovax-trials-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    trials.root = pattern;
    trials.module = kovax::xmbuild::BuildXm(LongSong());
    {
        const fs::path dir = trials.Fresh("reference");
        Write(dir / "song.xm", trials.module);
        if (Run(Args(trials.p.kovax, "out.ym", false), dir).exitCode != 0 ||
            Run(Args(trials.p.kovax, "packed.ym", true), dir).exitCode != 0) {
            std::fprintf(stderr, "replace_trials: the song did not convert\n");
            return 1;
        }
        trials.song = Read(dir / "out.ym");
        trials.archive = Read(dir / "packed.ym");
    }
    std::printf("song: YM file %zu bytes, archive %zu bytes; scale %d\n", trials.song.size(),
                trials.archive.size(), trials.scale);
    const std::pair<const char*, Tally (Trials::*)() const> all[] = {
        {"kill", &Trials::Kill},         {"disk-full", &Trials::DiskFull},
        {"parallel", &Trials::Parallel}, {"shrink", &Trials::Shrink},
        {"lha", &Trials::Lha},
    };
    int broken = 0;
    for (const auto& [name, trial] : all) {
        if (chosen.empty() || chosen.count(name) != 0) {
            const Tally t = (trials.*trial)();
            t.Print();
            std::fflush(stdout);
            broken += t.broken;
        }
    }
    fs::remove_all(trials.root);
    std::printf("promises %s (%d broken)\n", broken == 0 ? "kept" : "NOT kept", broken);
    return broken == 0 ? 0 : 1;
}
