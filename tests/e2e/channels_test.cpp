// The -channels switch: modules of any channel count convert with the tracker
// channels it names as the converter's four, in the order given; speed and
// pattern break still act from every channel, as the tracker plays them.
#include "kovax_runner.h"
#include "wav.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

const std::string kOnlyFour = "  *** Only 4-channel modules, please.";

// Notes and converted effects on each of `channels` channels, different in
// every channel, so that a channel in the wrong place changes the frames.
XmModule Song(std::uint16_t channels) {
    XmModule m;
    m.name = "channels";
    m.channels = channels;
    m.tempo = 3;
    m.orders = {0, 1};
    m.restart = 1;
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = EmptyPattern(16, channels);
        for (std::uint16_t c = 0; c < channels; ++c) {
            const auto note = static_cast<std::uint8_t>(25 + 7 * c % 48 + p);
            pattern.Set(c % 16, c, XmCell{note, 1, static_cast<std::uint8_t>(0x20 + c), 0, 0});
            pattern.Set((c * 5 + 3) % 16, c,
                        XmCell{0, 0, 0, 4, static_cast<std::uint8_t>(0x30 + c)});
        }
        m.patterns.push_back(pattern);
    }
    XmInstrument inst;
    inst.name = "beep";
    inst.samples = {XmSample{}};
    inst.samples[0].pcm8 = {0, 50, 0, -50};
    m.instruments = {inst};
    return m;
}

// `m` with only the tracker channels `keep`, in that order (and empty channels
// for -1 entries), as a module of keep.size() channels.
XmModule Channels(const XmModule& m, const std::vector<int>& keep) {
    XmModule out = m;
    out.channels = static_cast<std::uint16_t>(keep.size());
    for (std::size_t p = 0; p < m.patterns.size(); ++p) {
        XmPattern pattern = EmptyPattern(m.patterns[p].rows, out.channels);
        for (std::size_t row = 0; row < m.patterns[p].rows; ++row) {
            for (std::size_t c = 0; c < keep.size(); ++c) {
                if (keep[c] >= 0) {
                    pattern.Set(row, c, m.patterns[p].At(row, static_cast<std::size_t>(keep[c])));
                }
            }
        }
        out.patterns[p] = pattern;
    }
    return out;
}

struct Converted {
    CommandResult r;
    std::vector<std::uint8_t> ym;
};

Converted Convert(const XmModule& m, std::vector<std::string> switches) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", m);
    std::vector<std::string> args{"song.xm", "out.ym"};
    args.insert(args.end(), switches.begin(), switches.end());
    Converted c{k.Run(args), {}};
    if (k.Exists("out.ym")) {
        c.ym = k.Read("out.ym");
    }
    return c;
}

std::uint32_t FrameCount(const std::vector<std::uint8_t>& ym) {
    return std::uint32_t{ym.at(12)} << 24 | std::uint32_t{ym.at(13)} << 16 |
           std::uint32_t{ym.at(14)} << 8 | ym.at(15);
}

TEST(Channels, AFourChannelModuleInItsOwnOrderIsUnchanged) {
    const XmModule four = Song(4);
    const Converted plain = Convert(four, {"-ddchnxm3"});
    ASSERT_EQ(plain.r.exitCode, 0) << plain.r.out;
    const Converted chosen = Convert(four, {"-channels0,1,2,3", "-ddchnxm3"});
    EXPECT_EQ(chosen.r.out, plain.r.out);
    EXPECT_EQ(chosen.ym, plain.ym);
}

TEST(Channels, TheOrderGivenIsTheConvertersOrder) {
    const XmModule four = Song(4);
    const Converted reversed = Convert(four, {"-channels3,2,1,0"});
    ASSERT_EQ(reversed.r.exitCode, 0) << reversed.r.out;
    const Converted rebuilt = Convert(Channels(four, {3, 2, 1, 0}), {});
    EXPECT_EQ(reversed.ym, rebuilt.ym);
    EXPECT_NE(reversed.ym, Convert(four, {}).ym);
}

TEST(Channels, EightChannelsWhoseLastFourHoldNotesOnly) {
    XmModule eight = Song(8);
    const Converted got = Convert(eight, {"-channels0,1,2,3", "-ddchnxm3"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    const Converted four = Convert(Channels(eight, {0, 1, 2, 3}), {"-ddchnxm3"});
    EXPECT_EQ(got.ym, four.ym);
    EXPECT_EQ(got.r.out, four.r.out);
}

TEST(Channels, SpeedAndBreakActFromChannelsLeftOut) {
    XmModule eight = Song(8);
    eight.patterns[0].Set(2, 6, XmCell{0, 0, 0, 15, 1});  // speed 1 from row 2 on
    eight.patterns[0].Set(4, 6, XmCell{0, 0, 0, 13, 10}); // break: position 1 from row 10
    const Converted got = Convert(eight, {"-channels0,1,2,3"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    // Rows 0-1 at tempo 3, rows 2-4 at 1; position 1 rows 10-15 at 1.
    EXPECT_EQ(FrameCount(got.ym), 2u * 3 + 3 + 6);
    // A later channel overrides an earlier one: channel 7's speed wins over channel 6's.
    eight.patterns[0].Set(2, 7, XmCell{0, 0, 0, 15, 2});
    EXPECT_EQ(FrameCount(Convert(eight, {"-channels0,1,2,3"}).ym), 2u * 3 + 3 * 2 + 6 * 2);
    // A chosen channel keeps its own place in that order: channel 7 chosen as
    // converter channel 0 still overrides channel 6.
    EXPECT_EQ(FrameCount(Convert(eight, {"-channels7,1,2,3"}).ym), 2u * 3 + 3 * 2 + 6 * 2);
}

// A module stating 65,535 channels whose row 0 sets speed 1 in channel 7 and
// speed 2 in channel 32,768, where its data end: the channel from 32,768 on is
// a channel like the others (it once wrapped negative, and the run crashed).
TEST(Channels, ChannelsFrom32768OnKeepTheirPlaceInTheTrackerOrder) {
    XmModule wide = Song(4);
    wide.channels = 65535;
    wide.orders = {0};
    wide.patterns = {EmptyPattern(16, 0)};
    std::vector<std::uint8_t> data(32768, 0x80);
    data[7] = 0x98; // effect and parameter follow: F01
    data.insert(data.begin() + 8, {15, 1});
    data.insert(data.end(), {0x98, 15, 2});
    wide.patterns[0].rawData = data;
    for (const auto& [list, frames] :
         {std::pair{"-channels32768,1,2,3", 16u * 2}, std::pair{"-channels0,1,2,7", 16u * 2},
          std::pair{"-channels0,1,2,32767", 16u * 2}}) {
        SCOPED_TRACE(list);
        const Converted got = Convert(wide, {list});
        ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
        EXPECT_EQ(FrameCount(got.ym), frames);
    }
}

// A module of 2,640 bytes that states 65,535 channels: the song header and 256
// patterns of 256 rows without packed data, all played. It converts as the
// four-channel module of the same empty rows (`bench/run wide` times it).
TEST(Channels, AModuleOf65535ChannelsWithoutDataIsAnEmptySong) {
    XmModule wide;
    wide.name = "65535 channels";
    wide.channels = 65535;
    XmModule four = wide;
    four.channels = 4;
    for (int p = 0; p < 256; ++p) {
        wide.patterns.push_back(EmptyPattern(256, 0));
        wide.patterns.back().rawData = std::vector<std::uint8_t>{};
        wide.orders.push_back(static_cast<std::uint8_t>(p));
        four.patterns.push_back(EmptyPattern(256));
        four.orders.push_back(static_cast<std::uint8_t>(p));
    }
    ASSERT_EQ(BuildXm(wide).size(), 2640u);
    const Converted got = Convert(wide, {"-channels0,1,2,32768"});
    EXPECT_EQ(got.r.out, Lines({kBanner, kGoOn, kNoArchiver, " Converting...",
                                "  *** Song too long: cut to 131072 frames.", " Saving..."}));
    EXPECT_EQ(got.r.exitCode, 0);
    EXPECT_EQ(FrameCount(got.ym), 131072u); // 256 x 256 rows at 6 ticks, cut
    const Converted empty = Convert(four, {});
    EXPECT_EQ(got.ym, empty.ym);
}

TEST(Channels, OneChannelGivesOneVoice) {
    const XmModule eight = Song(8);
    const Converted got = Convert(eight, {"-channels7"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    EXPECT_EQ(got.ym, Convert(Channels(eight, {7, -1, -1, -1}), {}).ym);
}

TEST(Channels, ListsThatNameNoChannels) {
    struct Case {
        std::string arg;
        std::uint16_t channels;
    } cases[] = {
        {"-channels", 8},          {"-channels0,1,", 8}, {"-channels,0", 8},
        {"-channels0,,1", 8},      {"-channels0;1", 8},  {"-channels a", 8},
        {"-channels-1", 8},        {"-channels+1", 8},   {"-channels0,1,0", 8},
        {"-channels0,1,2,3,4", 8}, {"-channels8", 8},    {"-channels0,8", 8},
        {"-channels32", 32},       {"-channels4", 4},    {"-channels999999", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const Converted got = Convert(Song(c.channels), {c.arg});
        std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
        std::string upper = c.arg;
        for (char& ch : upper) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        lines.push_back("  *** No such channel list as " + upper + ".");
        if (c.channels != 4) {
            // Every channel of Song holds as many notes: the hint names the first four.
            lines.insert(lines.end(),
                         {kOnlyFour, "  *** Choose up to four channels with -channels, e.g. "
                                     "-channels0,1,2,3."});
            EXPECT_EQ(got.r.out, Lines(lines));
            EXPECT_EQ(got.r.exitCode, 1);
        } else { // a four-channel module converts with its own channels
            EXPECT_EQ(got.r.out.find(Lines(lines)), 0u) << got.r.out;
            EXPECT_EQ(got.r.exitCode, 0);
        }
    }
    // The limits themselves: the last channel of a 32-channel module, four channels.
    for (const std::string arg : {"-channels31", "-channels31,0,30,1", "-CHANNELS9,8,7,6"}) {
        const Converted got = Convert(Song(32), {arg});
        EXPECT_EQ(got.r.exitCode, 0) << arg << got.r.out;
        EXPECT_EQ(got.r.out.find("No such"), std::string::npos) << got.r.out;
    }
}

TEST(Channels, FewerThanFourOrEmptyChannelsBeyondThemConvertWithoutTheSwitch) {
    // 1 to 3 channels convert as -channels0,..,N-1 would have them.
    for (std::uint16_t channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        std::string list = "-channels0";
        for (std::uint16_t c = 1; c < channels; ++c) {
            list += "," + std::to_string(c);
        }
        const Converted plain = Convert(Song(channels), {"-prompttitle"});
        ASSERT_EQ(plain.r.exitCode, 0) << plain.r.out;
        EXPECT_FALSE(plain.ym.empty());
        EXPECT_EQ(plain.ym, Convert(Song(channels), {"-prompttitle", list}).ym);
    }
    // More than four whose channels from 4 on hold nothing convert as the first four.
    const XmModule four = Song(4);
    for (std::uint16_t channels : {5, 8, 32}) {
        SCOPED_TRACE(channels);
        std::vector<int> keep{0, 1, 2, 3};
        keep.resize(channels, -1);
        const Converted wide = Convert(Channels(four, keep), {});
        ASSERT_EQ(wide.r.exitCode, 0) << wide.r.out;
        EXPECT_EQ(wide.ym, Convert(four, {}).ym);
        EXPECT_EQ(wide.ym, Convert(Channels(four, keep), {"-channels0,1,2,3"}).ym);
    }
    // One byte of anything in a channel from 4 on, in the first or the last
    // channel beyond them, is music the switch must choose for.
    const XmCell anything[] = {
        {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0x10, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
    for (const XmCell& cell : anything) {
        for (std::size_t channel : {4, 7}) {
            XmModule eight = Channels(four, {0, 1, 2, 3, -1, -1, -1, -1});
            eight.patterns[1].Set(15, channel, cell);
            const Converted got = Convert(eight, {});
            EXPECT_EQ(got.r.exitCode, 1) << channel << got.r.out;
            EXPECT_TRUE(got.ym.empty());
        }
    }
}

TEST(Channels, OtherCountsAreRefusedWithTheBusiestChannelsAsTheHint) {
    // Channel 5 of five channels holds a note: refused before any switch is
    // applied (no prompt), the hint naming every channel that plays notes.
    const Converted five = Convert(Song(5), {"-prompttitle"});
    EXPECT_EQ(five.r.out,
              Lines({kBanner, kGoOn, kNoArchiver, kOnlyFour,
                     "  *** Choose up to four channels with -channels, e.g. -channels0,1,2,3."}));
    EXPECT_EQ(five.r.exitCode, 1);
    EXPECT_TRUE(five.ym.empty());
    // 14 channels: the four with the most notes on the played path.
    XmModule m;
    m.name = "fourteen";
    m.channels = 14;
    m.orders = {0, 1};
    m.patterns = {EmptyPattern(32, 14), EmptyPattern(32, 14), EmptyPattern(32, 14)};
    const auto notes = [&](std::size_t pattern, std::size_t channel, std::size_t count,
                           std::uint8_t note = 49) {
        for (std::size_t row = 0; row < count; ++row) {
            m.patterns[pattern].Set(2 + row, channel, XmCell{note, 1, 0, 0, 0});
        }
    };
    notes(0, 12, 7);
    notes(0, 4, 6);
    notes(0, 5, 5);
    notes(0, 11, 4); // as many as channel 13: the lower channel wins
    notes(0, 13, 4);
    notes(0, 2, 3);
    notes(0, 7, 10, kXmKeyOff);                      // key-off is no note
    notes(2, 0, 30);                                 // pattern 2 is never played
    m.patterns[1].Set(1, 3, XmCell{0, 0, 0, 13, 0}); // a break skips the rest of pattern 1
    notes(1, 9, 9);
    XmInstrument inst;
    inst.name = "beep";
    inst.samples = {XmSample{}};
    inst.samples[0].pcm8 = {0, 50, 0, -50};
    m.instruments = {inst};
    const Converted got = Convert(m, {});
    EXPECT_EQ(got.r.out,
              Lines({kBanner, kGoOn, kNoArchiver, kOnlyFour,
                     "  *** Choose up to four channels with -channels, e.g. -channels4,5,11,12."}));
    EXPECT_EQ(got.r.exitCode, 1);
    EXPECT_EQ(Convert(m, {"-channels4,5,11,12"}).r.exitCode, 0);
    // With no note at all on the played path the hint names channel 0.
    XmModule quiet = m;
    quiet.orders = {1};
    EXPECT_EQ(Convert(quiet, {}).r.out,
              Lines({kBanner, kGoOn, kNoArchiver, kOnlyFour,
                     "  *** Choose up to four channels with -channels, e.g. -channels0."}));
}

TEST(Channels, TheReportNamesTheChannelsLeftOut) {
    const XmModule eight = Song(8);
    const Converted got = Convert(eight, {"-channels0,5,2,3", "-report"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    // Notes of channels 1, 4, 6, 7 on the played path: one in each pattern each.
    const std::vector<std::string> report = ReportOf(got.r.out).joined;
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "  notes of the tracker channels left out (1, 4, 6, 7): 8 time(s), "
                        "first at position 0 (pattern 0), row 1, channel 1."),
              report.end())
        << got.r.out;
    // Losses of a chosen channel name it by its tracker channel.
    XmModule tremolo = eight;
    tremolo.patterns[0].Set(9, 5, XmCell{0, 0, 0, 7, 0x11});
    const std::vector<std::string> more =
        ReportOf(Convert(tremolo, {"-channels0,5,2,3", "-report"}).r.out).joined;
    EXPECT_NE(std::find(more.begin(), more.end(),
                        "  effect 7 (tremolo) not converted: 1 time(s), first at position 0 "
                        "(pattern 0), row 9, channel 5."),
              more.end());
}

TEST(Channels, JumpsLoopsAndDelaysOfChannelsLeftOutAreReportedNotPlayed) {
    const XmModule eight = Song(8);
    const Converted plain = Convert(eight, {"-channels0,5,2,3"});
    XmModule lost = eight;
    lost.patterns[0].Set(4, 6, XmCell{0, 0, 0, 11, 0x01}); // B01: jump to position 1
    lost.patterns[0].Set(6, 4, XmCell{0, 0, 0, 14, 0x62}); // E62: loop twice
    lost.patterns[1].Set(2, 7, XmCell{0, 0, 0, 14, 0xE3}); // EE3: delay 3 rows
    const Converted got = Convert(lost, {"-channels0,5,2,3", "-report"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    EXPECT_EQ(got.ym, plain.ym);
    const std::vector<std::string> report = ReportOf(got.r.out).joined;
    for (const std::string line : {
             "  effect B (position jump) not converted: 1 time(s), first at position 0 "
             "(pattern 0), row 4, channel 6.",
             "  effect E6 (pattern loop) not converted: 1 time(s), first at position 0 "
             "(pattern 0), row 6, channel 4.",
             "  effect EE (pattern delay) not converted: 1 time(s), first at position 1 "
             "(pattern 1), row 2, channel 7.",
         }) {
        EXPECT_NE(std::find(report.begin(), report.end(), line), report.end()) << line << "\n"
                                                                               << got.r.out;
    }
}

TEST(Channels, RealSizedModulesPlayInTheYmPlayer) {
    if (!HaveTool("ym2wav")) {
        GTEST_SKIP() << "ym2wav (Debian package stymulator) is not installed";
    }
    for (std::uint16_t channels : {8, 32}) {
        SCOPED_TRACE(channels);
        XmModule m = Song(channels);
        m.orders.assign(40, 0);
        m.patterns[0] = EmptyPattern(64, channels);
        for (std::uint16_t c = 0; c < channels; ++c) {
            for (std::size_t row = c % 4; row < 64; row += 4) {
                m.patterns[0].Set(
                    row, c, XmCell{static_cast<std::uint8_t>(37 + (row + c) % 24), 1, 0x40, 0, 0});
            }
        }
        Kovax k;
        k.WriteModule("song.xm", m);
        const CommandResult r = k.Run({"song.xm", "song.ym", "-channels0,3,6,1", "-ddchnxm3"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        Command play;
        play.argv = {FindTool("ym2wav"), "song.ym", "song.wav"};
        play.cwd = k.dir.path;
        const CommandResult p = RunCommand(play);
        EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
        const std::optional<WavInfo> wav = ReadWav(ReadBytes(k.dir.path / "song.wav"));
        ASSERT_TRUE(wav);
        EXPECT_NEAR(wav->Seconds(), 40.0 * 64 * 3 / 50, 1.0); // 7,680 frames at 50 Hz
    }
}

} // namespace
} // namespace kovax::test
