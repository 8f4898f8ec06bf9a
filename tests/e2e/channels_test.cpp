// The -channels switch: modules of any channel count convert with the tracker
// channels it names as the converter's four, in the order given; speed and
// pattern break still act from every channel, as the tracker plays them.
#include "kovax_runner.h"
#include "wav.h"

#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

const std::string kOnlyFour = "  *** Only 4-channel modules, please.";
const std::string kChoose =
    "  *** Choose up to four channels with -channels, e.g. -channels0,1,2,3.";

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
            lines.insert(lines.end(), {kOnlyFour, kChoose});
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

TEST(Channels, WithoutTheSwitchOtherChannelCountsAreRefusedWithAHint) {
    for (std::uint16_t channels : {1, 2, 3, 5, 8, 32}) {
        SCOPED_TRACE(channels);
        const Converted got = Convert(Song(channels), {"-prompttitle"});
        // Refused before any switch is applied: no prompt.
        EXPECT_EQ(got.r.out, Lines({kBanner, kGoOn, kNoArchiver, kOnlyFour, kChoose}));
        EXPECT_EQ(got.r.exitCode, 1);
        EXPECT_TRUE(got.ym.empty());
    }
    const Converted choose = Convert(Song(2), {"-channels1,0"});
    EXPECT_EQ(choose.r.exitCode, 0) << choose.r.out;
}

TEST(Channels, TheReportNamesTheChannelsLeftOut) {
    const XmModule eight = Song(8);
    const Converted got = Convert(eight, {"-channels0,5,2,3", "-report"});
    ASSERT_EQ(got.r.exitCode, 0) << got.r.out;
    // Notes of channels 1, 4, 6, 7 on the played path: one in each pattern each.
    EXPECT_NE(got.r.out.find("  notes of the tracker channels left out (1, 4, 6, 7): 8 time(s), "
                             "first at position 0 (pattern 0), row 1, channel 1.\n"),
              std::string::npos)
        << got.r.out;
    // Losses of a chosen channel name it by its tracker channel.
    XmModule tremolo = eight;
    tremolo.patterns[0].Set(9, 5, XmCell{0, 0, 0, 7, 0x11});
    EXPECT_NE(Convert(tremolo, {"-channels0,5,2,3", "-report"})
                  .r.out.find("  effect 7 (tremolo) not converted: 1 time(s), first at position 0 "
                              "(pattern 0), row 9, channel 5.\n"),
              std::string::npos);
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
