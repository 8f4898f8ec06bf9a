// -tracker end to end: modules of every format converted as their tracker
// plays them, the files played by a real YM player, their lengths against an
// outside module player, the frame rate, YM3b, and the report.
#include "kovax_runner.h"
#include "support/tracker_modules.h"
#include "wav.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

struct Converted {
    CommandResult r;
    std::vector<std::uint8_t> ym;
    std::string ymPath;
};

Converted Convert(Kovax& k, const std::vector<std::uint8_t>& module,
                  const std::vector<std::string>& switches, const std::string& name = "song.mod") {
    k.WithoutArchiver();
    k.Write(name, module);
    std::vector<std::string> args{name, "song.ym", "-tracker"};
    args.insert(args.end(), switches.begin(), switches.end());
    Converted c{k.Run(args), {}, k.Path("song.ym")};
    if (k.Exists("song.ym")) {
        c.ym = k.Read("song.ym");
    }
    return c;
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t Frames(const std::vector<std::uint8_t>& ym) {
    return Be32(ym, 12);
}
std::uint32_t Rate(const std::vector<std::uint8_t>& ym) {
    return std::uint32_t{ym[26]} << 8 | ym[27];
}
std::uint32_t LoopFrame(const std::vector<std::uint8_t>& ym) {
    return Be32(ym, 28);
}

// An XM of FastTracker II with a note on each voice, and its length.
std::vector<std::uint8_t> XmSong() {
    XmModule m = TrackerXm(32);
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    m.patterns[0].Set(8, 1, XmCell{Note("E-4"), 1, 0, 0, 0});
    m.patterns[0].Set(16, 2, XmCell{Note("G-4"), 1, 0, 0, 0});
    return BuildXm(m);
}

struct Format {
    const char* name;
    std::vector<std::uint8_t> module;
    std::uint32_t frames; // rows x speed, one frame a tick at 125 BPM and 50 Hz (0: not used)
};

std::vector<Format> Formats() {
    return {{"XM", XmSong(), 32 * 6},
            {"MOD", BuildMod(TrackerMod()), 64 * 6},
            {"S3M", BuildS3m(TrackerS3m()), 64 * 6},
            {"IT", BuildIt(TrackerIt()), 32 * 6}};
}

TEST(Tracker, EveryFormatConvertsWithTheRunsLines) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        Kovax k;
        const Converted c = Convert(k, f.module, {"-nopack"});
        EXPECT_EQ(c.r.out, Lines({kBanner, kGoOn, kNoArchiver, " Converting...", " Saving..."}));
        EXPECT_EQ(c.r.exitCode, 0);
        ASSERT_EQ(Tag(c.ym), "YM5!");
        EXPECT_EQ(Frames(c.ym), f.frames);
        EXPECT_EQ(Rate(c.ym), 50u);
        EXPECT_EQ(LoopFrame(c.ym), 0u);
    }
}

TEST(Tracker, AnXmIdentificationTextInAnyLetterCase) {
    // The default mode reads "EXTENDED MODULE: " and "extended module: " too.
    Kovax k;
    const Converted plain = Convert(k, XmSong(), {"-nopack"});
    for (const char* id : {"extended module: ", "EXTENDED MODULE: ", "Extended module: "}) {
        SCOPED_TRACE(id);
        std::vector<std::uint8_t> module = XmSong();
        std::copy_n(id, 17, module.begin());
        Kovax other;
        const Converted c = Convert(other, module, {"-nopack"});
        EXPECT_EQ(c.r.exitCode, 0) << c.r.out;
        EXPECT_EQ(c.ym, plain.ym);
    }
}

// The processes `pid` has started, as the kernel lists them.
std::vector<int> ChildrenOf(int pid) {
    std::vector<int> children;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        for (int child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

TEST(Tracker, ALibraryThatFailsWhileItPlaysIsAnInvalidModule) {
    // The library plays each module in a process of its own: one that a
    // module ends (here: killed, as a fault of the library would end it)
    // ends the run as a module it cannot read, with nothing written.
    XmModule m = TrackerXm(64, 31);
    m.orders.assign(256, 0);
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    Kovax k;
    int library = 0;
    k.whileRunning = [&](int pid) {
        for (int tries = 0; tries < 5000 && library == 0; ++tries) {
            const std::vector<int> children = ChildrenOf(pid);
            if (!children.empty()) {
                library = children.front();
                // Mostly while the song plays (it plays for seconds); a
                // busy machine may still be loading it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::kill(library, SIGKILL);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    k.Write("song.ym", {'o', 'l', 'd'});
    const Converted c = Convert(k, BuildXm(m), {}, "song.xm");
    ASSERT_NE(library, 0) << "the library's process was not seen";
    const std::string whilePlaying =
        Lines({kBanner, kGoOn, kNoArchiver, " Converting...", "  *** Invalid module."});
    const std::string whileLoading = Lines({kBanner, kGoOn, kNoArchiver, "  *** Invalid module."});
    EXPECT_TRUE(c.r.out == whilePlaying || c.r.out == whileLoading) << c.r.out;
    EXPECT_EQ(c.r.exitCode, 1);
    EXPECT_EQ(k.Read("song.ym"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(::kill(library, 0), -1); // reaped
}

TEST(Tracker, WhatTheLibraryCannotReadIsInvalid) {
    Kovax k;
    const std::string text = "this is no module at all, only some text\n";
    const Converted c =
        Convert(k, std::vector<std::uint8_t>(text.begin(), text.end()), {"-nopack"});
    EXPECT_EQ(c.r.out, Lines({kBanner, kGoOn, kNoArchiver, "  *** Invalid module."}));
    EXPECT_EQ(c.r.exitCode, 1);
    EXPECT_FALSE(k.Exists("song.ym"));
}

TEST(Tracker, TheFrameRateAndYm3b) {
    Kovax k;
    // 100 Hz: two frames a tick.
    const Converted fast = Convert(k, XmSong(), {"-nopack", "-rate100"});
    ASSERT_EQ(Tag(fast.ym), "YM5!");
    EXPECT_EQ(Rate(fast.ym), 100u);
    EXPECT_EQ(Frames(fast.ym), 2u * 32 * 6);
    // YM3b always plays at 50 Hz: 14 registers a frame between its tag and loop frame.
    Kovax k3;
    const Converted ym3b = Convert(k3, XmSong(), {"-nopack", "-ym3b", "-rate100"});
    ASSERT_EQ(Tag(ym3b.ym), "YM3b");
    EXPECT_EQ(ym3b.ym.size(), 4u + 14 * 32 * 6 + 4);
}

// ym2wav plays the YM file at `ymPath` for `frames` frames at 50 Hz. The
// player renders in blocks of 1,024 samples: allow one and a frame.
void ExpectPlaysFor(Kovax& k, const std::string& ymPath, std::uint32_t frames) {
    Command play;
    play.argv = {FindTool("ym2wav"), ymPath, k.Path("song.wav")};
    const CommandResult p = RunCommand(play);
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    const std::optional<WavInfo> wav = ReadWav(k.Read("song.wav"));
    ASSERT_TRUE(wav.has_value()) << p.out;
    EXPECT_NEAR(wav->Seconds(), frames / 50.0, 1024.0 / wav->sampleRate + 1 / 50.0);
}

class TrackerPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ym2wav")) {
            GTEST_SKIP() << "ym2wav (Debian package stymulator) is not installed";
        }
    }
};

TEST_F(TrackerPlayer, EveryFormatPlaysForItsLength) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        Kovax k;
        const Converted c = Convert(k, f.module, {"-nopack"});
        ExpectPlaysFor(k, c.ymPath, f.frames);
    }
}

// A ProTracker module of the size songs have: 16 patterns of busy rows, 8
// samples of 2 to 16 KB (short drum hits and long looped tones).
std::vector<std::uint8_t> RealSizedMod() {
    ModModule m = TrackerMod();
    m.samples.clear();
    for (int s = 0; s < 8; ++s) {
        ModSample sample;
        sample.name = "sample " + std::to_string(s);
        const std::size_t length = 2048u << (s % 4);
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t cycle = std::size_t{16} << (s % 3);
            sample.pcm.push_back(static_cast<std::int8_t>(k % cycle < cycle / 2 ? 90 : -90));
        }
        if (s >= 2) {
            sample.loopStart = 0;
            sample.loopLength = static_cast<std::uint16_t>(length / 2);
        }
        m.samples.push_back(sample);
    }
    m.orders.clear();
    m.patterns.clear();
    for (int p = 0; p < 16; ++p) {
        ModPattern pattern = EmptyModPattern();
        for (std::size_t row = 0; row < kModRows; ++row) {
            for (std::size_t c = 0; c < 4; ++c) {
                if ((row + c) % 3 == 0) {
                    pattern.Set(row, c,
                                ModCell{static_cast<std::uint8_t>(1 + (row * 5 + c * 7 + p) % 36),
                                        static_cast<std::uint8_t>(1 + (row + c) % 8), 0, 0});
                }
            }
        }
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return BuildMod(m);
}

TEST_F(TrackerPlayer, ThirtyTwoChannelsAndARealSizedModPlay) {
    const Format songs[] = {{"32 channels", ThirtyTwoChannels(), 64 * 3},
                            {"a real-sized MOD", RealSizedMod(), 16 * 64 * 6}};
    for (const Format& f : songs) {
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.module.size(), f.frames > 1000 ? 50000u : 0u);
        Kovax k;
        const Converted c = Convert(k, f.module, {"-nopack", "-ddchnym2"});
        EXPECT_EQ(c.r.exitCode, 0) << c.r.out;
        ASSERT_EQ(Tag(c.ym), "YM5!");
        EXPECT_EQ(Frames(c.ym), f.frames);
        ExpectPlaysFor(k, c.ymPath, f.frames);
    }
}

// The length openmpt123 gives a module's first subsong (the song as it plays
// from its start, not the parts it never reaches), in seconds; nullopt when
// it gives none.
std::optional<double> OpenMptSeconds(const Kovax& k, const std::string& name) {
    Command info;
    info.argv = {FindTool("openmpt123"), "--info", "--subsong", "0", k.Path(name)};
    const CommandResult r = RunCommand(info);
    const std::size_t at = r.out.find("Duration...: ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(r.out.c_str() + at + 13, "%d:%lf", &minutes, &seconds) != 2) {
        return std::nullopt;
    }
    return minutes * 60 + seconds;
}

TEST(Tracker, LengthsAgreeWithAnOutsidePlayerWithinAFrame) {
    if (!HaveTool("openmpt123")) {
        GTEST_SKIP() << "openmpt123 is not installed";
    }
    std::vector<Format> songs = Formats();
    songs.push_back(
        {"the example song", ReadBytes(std::string(KOVAX_SOURCE_DIR) + "/examples/demo.xm"), 1728});
    // A BPM change, a jump back, a pattern loop.
    XmModule tempo = TrackerXm(16, 3);
    tempo.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    tempo.patterns[0].Set(4, 1, XmCell{0, 0, 0, 15, 0x96});
    songs.push_back({"a BPM change to 150", BuildXm(tempo), 0});
    XmModule jump = TrackerXm(8, 2);
    jump.orders = {0, 0, 0};
    jump.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    jump.patterns[0].Set(7, 1, XmCell{0, 0, 0, 11, 0x01});
    songs.push_back({"a jump back to position 1", BuildXm(jump), 0});
    XmModule loop = TrackerXm(8, 2);
    loop.patterns[0].Set(2, 1, XmCell{0, 0, 0, 14, 0x60});
    loop.patterns[0].Set(5, 1, XmCell{0, 0, 0, 14, 0x63});
    songs.push_back({"a pattern loop", BuildXm(loop), 0});
    for (const Format& f : songs) {
        SCOPED_TRACE(f.name);
        Kovax k;
        const Converted c = Convert(k, f.module, {"-nopack"});
        ASSERT_EQ(Tag(c.ym), "YM5!");
        const std::optional<double> seconds = OpenMptSeconds(k, "song.mod");
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(Frames(c.ym) / 50.0, *seconds, 1 / 50.0);
    }
}

} // namespace
} // namespace kovax::test

namespace kovax::test {
namespace {

std::string At(int position, int pattern, int row, int channel) {
    return "first at position " + std::to_string(position) + " (pattern " +
           std::to_string(pattern) + "), row " + std::to_string(row) + ", channel " +
           std::to_string(channel) + ".";
}

TEST(TrackerReport, WhatTheTrackerReplayCannotCarry) {
    // Eight rows at speed 1: four notes at once on row 0 (the quietest,
    // channel 3 at volume 16, finds no voice for its 8 ticks: 0.16 s), panning
    // on row 1, a sample offset on row 2, the chip commands W and S on rows 3
    // and 4, and -logvol.
    XmModule m = TrackerXm(8, 1);
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    m.patterns[0].Set(0, 1, XmCell{Note("E-4"), 1, 0, 0, 0});
    m.patterns[0].Set(0, 2, XmCell{Note("G-4"), 1, 0, 0, 0});
    m.patterns[0].Set(0, 3, XmCell{Note("B-4"), 1, 0x20, 0, 0});
    m.patterns[0].Set(1, 1, XmCell{0, 0, 0, 8, 0x80});
    m.patterns[0].Set(2, 0, XmCell{0, 0, 0, 9, 0x01});
    m.patterns[0].Set(3, 2, XmCell{0, 0, 0, 32, 0x09});
    m.patterns[0].Set(4, 1, XmCell{0, 0, 0, 28, 0x25});
    Kovax k;
    const Converted c = Convert(k, BuildXm(m), {"-nopack", "-report", "-logvol"}, "song.xm");
    EXPECT_EQ(c.r.exitCode, 0);
    EXPECT_EQ(
        ReportOf(c.r.out).joined,
        (std::vector<std::string>{
            "  notes that found no voice, 0.16 s unheard in all: 1 time(s), " + At(0, 0, 0, 3),
            "  panning ignored: the chip's voices have none: 1 time(s), " + At(0, 0, 1, 1),
            "  sample offsets ignored by the digidrums and the pitch: 1 time(s), " + At(0, 0, 2, 0),
            "  chip command W (envelope note) not read by -tracker: 1 time(s), " + At(0, 0, 3, 2),
            "  chip command S (timer-synth count) not read by -tracker: 1 time(s), " +
                At(0, 0, 4, 1),
            "  -logvol has no effect with -tracker: volumes follow the chip's own steps of "
            "about 3 dB.",
        }));
}

TEST(TrackerReport, ShortTicksOctavesAndNoise) {
    // 255 BPM: ticks of 2.5 / 255 s = 0.49 frame at 50 Hz; of 8 ticks, 1, 3, 5
    // and 7 hold no frame. Channel 0 plays C-0 on a 1,024-frame loop (0.51 Hz:
    // moved up 6 octaves), channel 1 a loop of noise.
    XmModule m = TrackerXm(8, 1);
    m.bpm = 255;
    m.instruments.push_back(InstrumentOf(LoopedSample(Square(1024)), "slow"));
    std::vector<std::int8_t> noise;
    std::uint32_t x = 7;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<std::int8_t>(x >> 24));
    }
    m.instruments.push_back(InstrumentOf(LoopedSample(noise), "hiss"));
    m.patterns[0].Set(0, 0, XmCell{Note("C-0"), 2, 0, 0, 0});
    m.patterns[0].Set(0, 1, XmCell{Note("C-4"), 3, 0, 0, 0});
    Kovax k;
    const Converted c = Convert(k, BuildXm(m), {"-nopack", "-report"}, "song.xm");
    EXPECT_EQ(Frames(c.ym), 4u); // 8 x 0.49 = 3.92 frames
    EXPECT_EQ(
        ReportOf(c.r.out).joined,
        (std::vector<std::string>{
            "  tones below the chip's lowest, moved up 6 octave(s): 1 time(s), " + At(0, 0, 0, 0),
            "  instrument 3 has no measurable pitch: played on the noise generator: 1 time(s), " +
                At(0, 0, 0, 1),
            "  ticks shorter than a frame not heard (a higher -rate shows them): 4 time(s), " +
                At(0, 0, 1, 0),
        }));
}

} // namespace
} // namespace kovax::test

namespace kovax::test {
namespace {

TEST(TrackerReport, TheReadmeExample) {
    Kovax k;
    const Converted c = Convert(k, ReadmeSong(), {"-nopack", "-ddchnym2", "-report"}, "song8.xm");
    EXPECT_EQ(c.r.exitCode, 0) << c.r.out;
    const std::string readme = ReadText(std::string(KOVAX_SOURCE_DIR) + "/README.md");
    std::string shown = " Report:\n";
    for (const std::string& line : ReportOf(c.r.out).printed) {
        shown += line + "\n";
    }
    EXPECT_NE(readme.find("```\n" + shown + "```\n"), std::string::npos) << shown;
}

} // namespace
} // namespace kovax::test
