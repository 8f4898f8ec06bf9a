// voices_bench: how much of the tracker's tone-note time `kovax -tracker`
// carries on some voice at the right pitch, for the project's own songs of
// many channels and its example.
//
//   voices_bench [--misses N] [--trace MODULE] [KOVAX]
//
// Each module is played by the tracker library on a clock of its own
// (tone_notes.h): the tone notes of each 50 Hz frame, with the chip period
// each should sound at. The same module is converted by KOVAX (this build's
// by default) as users convert it, `-tracker -nopack`, and again with
// digidrums on, `-ddchnym2`, and the YM5 frames are read back. A channel's
// tone note on a frame is carried when some voice of that frame has its tone
// on, a volume above 0 and exactly the note's period. Per module and mode,
// and in total: the frames, the tone-note channel-frames, those carried and
// their share (and those within one period unit, where that differs); and the
// frames where a tone note sounds but no voice sounds any tone. With
// digidrums on, a drum hit plays as a digidrum: a drum hit of a sample with a
// pitch is a tone note that no tone voice carries.
//
// --misses N lists, under each run, its first N channel-frames not carried,
// with the frame's tone notes (channel:period/volume) and what the voices
// played; --trace MODULE lists every frame of the module named so.
//
// A measurement, not a test: it has no goal. Exit code 0 when every module
// was measured, 1 when one could not be (a conversion that failed), 2 when
// KOVAX is not there.
#include "support/run_command.h"
#include "support/tracker_modules.h"
#include "tone_notes.h"
#include "ym5_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovax::bench::ToneNote;
using kovax::bench::TrackerTones;
using kovax::bench::YmFrames;
using kovax::bench::YmRegisters;

constexpr std::uint16_t kFrameRate = 50; // kovax's default rate
constexpr std::size_t kVoices = 3;

struct Module {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The ID text of an XM as FastTracker II writes it, and as the module builder
// writes it by default: the tracker library reads only the first.
constexpr std::string_view kXmId = "Extended Module: ";
constexpr std::string_view kBuilderXmId = "Extended module: ";

// The fuzz seeds of the conversion harness: two bytes of switches, then the
// module. A seed whose XM ID text the tracker library does not read (neither
// does `kovax -tracker`: "*** Invalid module.") is measured with the ID text
// FastTracker II writes, and marked (*).
Module Seed(const std::string& name) {
    const fs::path path = fs::path(KOVAX_SOURCE_DIR) / "fuzz/corpus/convert_fuzz" / name;
    std::vector<std::uint8_t> bytes = kovax::test::ReadBytes(path);
    bytes.erase(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(2, bytes.size()));
    Module seed{"seed " + name, std::move(bytes)};
    if (seed.bytes.size() >= kBuilderXmId.size() &&
        std::equal(kBuilderXmId.begin(), kBuilderXmId.end(), seed.bytes.begin())) {
        std::copy(kXmId.begin(), kXmId.end(), seed.bytes.begin());
        seed.name += " (*)";
    }
    return seed;
}

std::vector<Module> Modules() {
    std::vector<Module> modules;
    modules.push_back({"examples/demo.xm",
                       kovax::test::ReadBytes(fs::path(KOVAX_SOURCE_DIR) / "examples/demo.xm")});
    modules.push_back({"README's 8 channels", kovax::test::ReadmeSong()});
    modules.push_back({"32 channels", kovax::test::ThirtyTwoChannels()});
    for (const char* seed : {"eight-channels", "thirty-two-channels", "tracker-xm-eight-channels",
                             "tracker-mod", "tracker-s3m", "tracker-it"}) {
        modules.push_back(Seed(seed));
    }
    return modules;
}

// The two ways a user converts a song of many channels as its tracker plays it.
struct Mode {
    const char* name;
    std::vector<std::string> switches; // after "-tracker -nopack"
};

// What one run carried.
struct Tally {
    std::uint64_t frames = 0;   // frames measured
    std::uint64_t notes = 0;    // tone-note channel-frames of the tracker
    std::uint64_t carried = 0;  // of those, on a voice at exactly their period
    std::uint64_t near = 0;     // of those, on a voice within one period unit
    std::uint64_t sounding = 0; // frames with at least one tone note
    std::uint64_t silent = 0;   // of those, frames where no voice sounds a tone

    void Add(const Tally& t) {
        frames += t.frames;
        notes += t.notes;
        carried += t.carried;
        near += t.near;
        sounding += t.sounding;
        silent += t.silent;
    }
};

// What Measure lists of a run beside its figures.
struct Listing {
    std::size_t misses = 0;  // the first this many channel-frames not carried
    bool everyFrame = false; // every frame: the tracker's notes against the voices
};

std::string NotesShown(const std::vector<ToneNote>& notes, std::uint16_t noises) {
    std::string shown = "notes";
    for (const ToneNote& note : notes) {
        shown += " " + std::to_string(note.channel) + ":" + std::to_string(note.period) + "/" +
                 std::to_string(note.volume);
    }
    return shown + ", " + std::to_string(noises) + " noise";
}

std::string VoicesShown(const YmRegisters& r) {
    std::string shown;
    for (std::size_t v = 0; v < kVoices; ++v) {
        char part[48];
        std::snprintf(part, sizeof part, "%s%c %s %4u vol %2u", v > 0 ? ", " : "",
                      static_cast<char>('A' + v), kovax::bench::SoundsTone(r, v) ? "tone" : "----",
                      kovax::bench::TonePeriod(r, v), r[8 + v] & 0x1Fu);
        shown += part;
    }
    return shown;
}

// The figures of one run over the frames both sides have; the lines
// `listing` asks for into `lines`.
Tally Measure(const TrackerTones& tracker, const YmFrames& ym, Listing listing,
              std::vector<std::string>& lines) {
    Tally t;
    t.frames = std::min(tracker.frames.size(), ym.frames.size());
    for (std::size_t n = 0; n < t.frames; ++n) {
        const YmRegisters& r = ym.frames[n];
        const std::vector<ToneNote>& notes = tracker.frames[n];
        bool anyTone = false;
        for (std::size_t v = 0; v < kVoices; ++v) {
            anyTone = anyTone || kovax::bench::SoundsTone(r, v);
        }
        if (!notes.empty()) {
            ++t.sounding;
            t.silent += anyTone ? 0 : 1;
        }
        for (const ToneNote& note : notes) {
            bool exact = false;
            bool near = false;
            for (std::size_t v = 0; v < kVoices; ++v) {
                if (kovax::bench::SoundsTone(r, v)) {
                    const int period = kovax::bench::TonePeriod(r, v);
                    exact = exact || period == note.period;
                    near = near || std::abs(period - int{note.period}) <= 1;
                }
            }
            ++t.notes;
            t.carried += exact ? 1 : 0;
            t.near += near ? 1 : 0;
            if (!exact && listing.misses > 0) {
                --listing.misses;
                lines.push_back("    missed: frame " + std::to_string(n) + ", channel " +
                                std::to_string(note.channel) + " (" +
                                NotesShown(notes, tracker.noises[n]) + "); " + VoicesShown(r));
            }
        }
        if (listing.everyFrame) {
            lines.push_back("    frame " + std::to_string(n) + ": " +
                            NotesShown(notes, tracker.noises[n]) + "; " + VoicesShown(r));
        }
    }
    return t;
}

// The YM file KOVAX makes of `module` in `mode`, or why there is none.
struct Conversion {
    std::optional<YmFrames> ym;
    std::string problem;
};

Conversion Convert(const std::string& kovax, const Module& module, const Mode& mode) {
    kovax::test::TempDir dir;
    kovax::test::WriteBytes(dir.path / "song.mod", module.bytes);
    kovax::test::Command run;
    run.argv = {kovax, "song.mod", "song.ym", "-tracker", "-nopack"};
    run.argv.insert(run.argv.end(), mode.switches.begin(), mode.switches.end());
    run.cwd = dir.path;
    const kovax::test::CommandResult r = kovax::test::RunCommand(run);
    if (r.exitCode != 0 || !fs::exists(dir.path / "song.ym")) {
        return {std::nullopt, "exit code " + std::to_string(r.exitCode) + "\n" + r.out + r.err};
    }
    try {
        YmFrames ym = kovax::bench::ReadYm5Frames(kovax::test::ReadBytes(dir.path / "song.ym"));
        if (ym.frameRate != kFrameRate) {
            return {std::nullopt, "the YM file plays at " + std::to_string(ym.frameRate) + " Hz"};
        }
        return {std::move(ym), ""};
    } catch (const kovax::bench::YmFormatError& e) {
        return {std::nullopt, e.what()};
    }
}

// One line of the table, and what is listed under it.
struct Row {
    std::string module;
    std::string channels;
    std::string mode;
    Tally tally;
    std::vector<std::string> lines;
};

std::string Share(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) {
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

void PrintTable(const std::vector<Row>& rows) {
    const bool showNear = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
        return row.tally.near != row.tally.carried;
    });
    const auto print =
        [&](const std::string& module, const std::string& channels, const std::string& mode,
            const std::string& frames, const std::string& notes, const std::string& carried,
            const std::string& near, const std::string& share, const std::string& sounding,
            const std::string& silent, const std::string& silentShare) {
            std::printf("%-30s %3s %-9s %6s %7s %7s", module.c_str(), channels.c_str(),
                        mode.c_str(), frames.c_str(), notes.c_str(), carried.c_str());
            if (showNear) {
                std::printf(" %7s", near.c_str());
            }
            std::printf(" %7s %6s %6s %7s\n", share.c_str(), sounding.c_str(), silent.c_str(),
                        silentShare.c_str());
        };
    print("module", "ch", "mode", "frames", "notes", "carried", "+-1", "share", "tone", "silent",
          "silent");
    print("", "", "", "", "(ch-fr)", "", "", "", "frames", "frames", "share");
    for (const Row& row : rows) {
        const Tally& t = row.tally;
        print(row.module, row.channels, row.mode, std::to_string(t.frames), std::to_string(t.notes),
              std::to_string(t.carried), std::to_string(t.near), Share(t.carried, t.notes),
              std::to_string(t.sounding), std::to_string(t.silent), Share(t.silent, t.sounding));
        for (const std::string& line : row.lines) {
            std::printf("%s\n", line.c_str());
        }
    }
    std::printf("notes: the tracker's tone notes, in channel-frames. carried: on a voice with "
                "its tone on,\na volume above 0 and the note's period exactly (%s).\n"
                "silent: frames where a tone note sounds and no voice sounds a tone.\n"
                "(*): the seed with the XM ID text FastTracker II writes.\n",
                showNear ? "+-1: within one period unit" : "within one period unit: the same");
}

} // namespace

int main(int argc, char** argv) {
    Listing listing;
    std::string traced; // the module whose every frame is listed
    std::string kovax = KOVAX_EXE;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--misses" && a + 1 < argc) {
            listing.misses = static_cast<std::size_t>(std::strtoul(argv[++a], nullptr, 10));
        } else if (arg == "--trace" && a + 1 < argc) {
            traced = argv[++a];
        } else {
            kovax = arg;
        }
    }
    std::error_code error;
    if (!fs::is_regular_file(kovax, error)) {
        std::fprintf(stderr, "voices_bench: %s: no such program\n", kovax.c_str());
        return 2;
    }
    const Mode modes[] = {{"-tracker", {}}, {"-ddchnym2", {"-ddchnym2"}}};
    std::vector<Row> rows;
    Tally totals[std::size(modes)];
    int failed = 0;
    for (const Module& module : Modules()) {
        std::optional<TrackerTones> tracker;
        try {
            tracker = kovax::bench::PlayToneNotes(module.bytes, kFrameRate);
        } catch (const std::runtime_error& e) {
            std::printf("%s: not measured: %s\n", module.name.c_str(), e.what());
            ++failed;
            continue;
        }
        if (!tracker) {
            std::printf("%s: the tracker library reads no module\n", module.name.c_str());
            ++failed;
            continue;
        }
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            const Conversion c = Convert(kovax, module, modes[m]);
            if (!c.ym) {
                std::printf("%s, %s: not converted: %s\n", module.name.c_str(), modes[m].name,
                            c.problem.c_str());
                ++failed;
                continue;
            }
            Row row{module.name, std::to_string(tracker->channels), modes[m].name, {}, {}};
            Listing asked = listing;
            asked.everyFrame = module.name == traced;
            row.tally = Measure(*tracker, *c.ym, asked, row.lines);
            if (tracker->frames.size() != c.ym->frames.size()) {
                row.lines.push_back(
                    "    the tracker plays " + std::to_string(tracker->frames.size()) +
                    " frames, the YM file holds " + std::to_string(c.ym->frames.size()));
            }
            totals[m].Add(row.tally);
            rows.push_back(std::move(row));
        }
    }
    Tally all;
    for (std::size_t m = 0; m < std::size(modes); ++m) {
        rows.push_back(Row{"total", "", modes[m].name, totals[m], {}});
        all.Add(totals[m]);
    }
    rows.push_back(Row{"total", "", "both", all, {}});
    PrintTable(rows);
    return failed > 0 ? 1 : 0;
}
