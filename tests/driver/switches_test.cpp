// The switches (arguments 3 on), the number reader they use, and the usage
// screen.
#include "driver/driver.h"
#include "platform/text.h"
#include "support/console_lines.h"

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::driver {
namespace {

using test::Lines;

// Checks how the arguments after the two file names become the settings of a run. SwitchRun hands
// a switch list, a made-up song and the text for prompts to ResolveRun, then keeps the resulting
// config and the console text, which the ResolveRun tests compare with tables of expected values.
// The remaining tests call the helpers directly: number reading, upper-casing, file name checks,
// implied channels, the tracker check and the printed screens. Both results matter in most tables,
// since a refused switch must leave the settings alone and also print its exact line.
constexpr const char* kLinearComment = "Converted from a mod by KOVAX. Use linear volume!";

// The mixed string is built with an explicit length of 7 so that its zero byte is compared too; a
// plain literal would end before it. The byte 0xe4 has to come through unchanged, as it lies
// outside ASCII.
TEST(UpperCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(platform::UpperCase("-ddChnXm2"), "-DDCHNXM2");
    // "a" and "z" are the ends of the range; "`" and "{" lie just outside it.
    EXPECT_EQ(platform::UpperCase(std::string("\xe4z{@`a\0", 7)), std::string("\xe4Z{@`A\0", 7));
    EXPECT_EQ(platform::UpperCase(""), "");
}

// The whole text must be a decimal number with at most one sign; anything else gives 0, so a
// caller cannot tell "x" from "0". The limits are those of a signed 32-bit value: 2147483647 is
// kept, while 2147483648 gives 0 and does not wrap round to a negative number.
TEST(StringToNumber, WholeDecimalTextsOnly) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {{"0", 0},
                 {"7", 7},
                 {"9", 9},
                 {"x", 0},
                 {"", 0},
                 {"12", 12},
                 {"1 ", 0},
                 {" 1", 0},
                 {"-3", -3},
                 {"+4", 4},
                 {"-", 0},
                 {"+", 0},
                 {"-0", 0},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"-2147483648", INT32_MIN},
                 {"-2147483649", 0},
                 {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(StringToNumber(c.text), c.value) << c.text;
    }
}

// The refusal's first line; the caller adds the hint.
constexpr const char* kRefusal = "  *** Only 4-channel modules, please.\n";

// The run resolved for a module named "module name" of `trackerChannels`
// channels (with cells in channels from 4 on, when there are such), with the
// archiver found.
struct SwitchRun {
    // The two streams are declared before the console because members are initialised in
    // declaration order and the console is built from their addresses.
    std::ostringstream out;
    std::istringstream in;
    platform::Console console{&out, &in};
    // Empty when ResolveRun refuses the module; tests that expect a refusal look at this directly.
    std::optional<RunConfig> config;

    // Resolves the run at once, so a test only has to look at the outcome. With the default of
    // four channels the module is accepted whatever the flag for further cells says, which lets
    // the switch tests ignore channel choice.
    explicit SwitchRun(const std::vector<std::string>& switches, const std::string& input = "",
                       std::uint16_t trackerChannels = 4, bool cellsBeyondFour = true)
        : in(input) {
        SongInfo song;
        song.moduleName = "module name";
        song.channelCount = trackerChannels;
        config = ResolveRun(switches, song, cellsBeyondFour, "/bin/kovax-lha", console);
    }

    // For runs that are expected to succeed. It uses EXPECT because ASSERT returns without a value
    // and so cannot stand in a function that returns one.
    const RunConfig& Config() const {
        EXPECT_TRUE(config.has_value());
        return *config;
    }
    const engine::ReplaySettings& Replay() const { return Config().replay; }

    // The console text so far, and forget it.
    std::string TakeOutput() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// Sets the baseline for the tests below. The drum channels already hold 3 and 0 while digidrums
// are off, so a switch that names only one of them leaves the other at a usable value.
TEST(ResolveRun, NoSwitchesChangeNothing) {
    SwitchRun t({});
    EXPECT_TRUE(t.Config().packOutput);
    EXPECT_FALSE(t.Config().writeYm3b);
    EXPECT_FALSE(t.Replay().useDigidrums);
    EXPECT_FALSE(t.Replay().modVibrato);
    EXPECT_FALSE(t.Replay().useAltPitchTable);
    EXPECT_FALSE(t.Replay().logVolume);
    EXPECT_EQ(t.Replay().xmDrumChannel, 3);
    EXPECT_EQ(t.Replay().ymDrumChannel, 0);
    EXPECT_EQ(t.Config().texts.title, "module name");
    EXPECT_EQ(t.Config().texts.author, "");
    EXPECT_EQ(t.Config().texts.comment, kLinearComment);
    EXPECT_EQ(t.TakeOutput(), "");
}

TEST(ResolveRun, KeywordsIgnoreTheLeadingDashOrSlashCaseAndWhatFollows) {
    for (const char* arg : {"-NoPack", "-NOPACK", "/nopack", "/NOPACK", "-nopackage"}) {
        SwitchRun t({arg});
        EXPECT_FALSE(t.Config().packOutput) << arg;
        EXPECT_EQ(t.TakeOutput(), "") << arg;
    }
    // Each keyword carries extra letters or odd case, because only the beginning of the argument
    // has to match. Log volume also drops the sentence about linear volume from the comment text.
    SwitchRun t({"-ym3bx", "-OLDMODVIB", "-freqTorvik", "-logvolume"});
    EXPECT_TRUE(t.Config().writeYm3b);
    EXPECT_TRUE(t.Replay().modVibrato);
    EXPECT_TRUE(t.Replay().useAltPitchTable);
    EXPECT_TRUE(t.Replay().logVolume);
    EXPECT_EQ(t.Config().texts.comment, "Converted from a mod by KOVAX.");
    // Neither setting was asked for, so both must still have their defaults after four other
    // switches.
    EXPECT_TRUE(t.Config().packOutput);
    EXPECT_FALSE(t.Replay().useDigidrums);
    EXPECT_EQ(t.TakeOutput(), "");
}

// Each row states all five settings, so a switch that also changed a neighbour's setting would
// fail here.
TEST(ResolveRun, EachSwitchSetsOnlyItsOwnSetting) {
    struct Case {
        const char* arg;
        bool packOutput;
        bool writeYm3b;
        bool modVibrato;
        bool altPitch;
        bool logVolume;
    } cases[] = {
        {"-nopack", false, false, false, false, false},
        {"-ym3b", true, true, false, false, false},
        {"-oldmodvib", true, false, true, false, false},
        {"-freqtorvik", true, false, false, true, false},
        {"-logvol", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SwitchRun t({c.arg});
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(t.Config().packOutput, c.packOutput);
        EXPECT_EQ(t.Config().writeYm3b, c.writeYm3b);
        EXPECT_EQ(t.Replay().modVibrato, c.modVibrato);
        EXPECT_EQ(t.Replay().useAltPitchTable, c.altPitch);
        EXPECT_EQ(t.Replay().logVolume, c.logVolume);
        // The song comment depends on log volume alone; the other four switches leave the linear
        // volume advice in place.
        EXPECT_EQ(t.Config().texts.comment,
                  c.logVolume ? "Converted from a mod by KOVAX." : kLinearComment);
        EXPECT_EQ(t.TakeOutput(), "");
    }
}

// The near misses matter most: "-nopac" is one letter short, and "-ddchn" lacks the XM or YM that
// completes it. An empty argument is reported too, which gives the line ending in "as .".
TEST(ResolveRun, UnknownArgumentsAreReportedUpperCasedAndSkipped) {
    // An argument that begins with neither '-' nor '/' is no switch, whatever
    // follows: a file name given where a switch goes ("satisfy.xm" is not
    // the author "tisfy.xm").
    SwitchRun t(
        {"nopack", "xnopack", "satisfy.xm", "\\ym3b", "-", "", "-nopac", "-ddchn", "-x\xe4"});
    EXPECT_TRUE(t.Config().packOutput);
    EXPECT_FALSE(t.Config().writeYm3b);
    EXPECT_EQ(t.Config().texts.author, "");
    EXPECT_EQ(t.TakeOutput(),
              Lines({"  *** No such parameter as NOPACK.", "  *** No such parameter as XNOPACK.",
                     "  *** No such parameter as SATISFY.XM.", "  *** No such parameter as \\YM3B.",
                     "  *** No such parameter as -.", "  *** No such parameter as .",
                     "  *** No such parameter as -NOPAC.", "  *** No such parameter as -DDCHN.",
                     "  *** No such parameter as -X\xe4."}));
}

// KovaxMain refuses its first two arguments when they look like switches, so this decides which
// names a user has to write as a path, such as "./-report".
TEST(NamesASwitch, FileNamesTheSwitchReaderWouldTake) {
    // Only the beginning counts, not whether the rest is valid: "-abc.xm" reads as an author
    // switch, and "-channels.ym" matches although it holds no usable list.
    for (const char* name :
         {"-report", "-NoPack.xm", "-a", "-abc.xm", "-channels.ym", "-tracker"}) {
        EXPECT_TRUE(NamesASwitch(name)) << name;
    }
    // '/' begins a path; names not beginning with '-', and '-' names no
    // keyword begins like, are file names.
    for (const char* name :
         {"/nopack", "report", "./-report", "-", "-x.xm", "--report", "-rat", ""}) {
        EXPECT_FALSE(NamesASwitch(name)) << name;
    }
}

// Up to four channels the flag for cells beyond the fourth makes no difference. From five on it
// decides: without such cells the first four channels are taken, with them nothing is implied and
// the run is refused. A module of no channels is refused as well.
TEST(ImpliedChannels, OneToThreeAsThemselvesMoreOnlyWhenTheRestIsEmpty) {
    using Channels = std::array<std::int32_t, 4>;
    constexpr std::int32_t kNone = ChannelChoice::kNone;
    struct Case {
        std::uint16_t channels;
        bool cellsBeyondFour;
        std::optional<Channels> chosen;
    } cases[] = {
        {0, false, std::nullopt},
        {1, false, Channels{0, kNone, kNone, kNone}},
        {2, true, Channels{0, 1, kNone, kNone}},
        {3, false, Channels{0, 1, 2, kNone}},
        {4, true, Channels{0, 1, 2, 3}},
        {5, false, Channels{0, 1, 2, 3}},
        {5, true, std::nullopt},
        {65535, false, Channels{0, 1, 2, 3}},
        {65535, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.cellsBeyondFour);
        const std::optional<ChannelChoice> got = ImpliedChannels(c.channels, c.cellsBeyondFour);
        // This must stop the test on a mismatch, because the next step reads both optionals.
        ASSERT_EQ(got.has_value(), c.chosen.has_value());
        if (got) {
            EXPECT_EQ(got->trackerChannel, *c.chosen);
        }
        // The run takes them when no list is given.
        SwitchRun t({}, "", c.channels, c.cellsBeyondFour);
        ASSERT_EQ(t.config.has_value(), c.chosen.has_value());
        if (t.config) {
            EXPECT_EQ(t.config->channels.trackerChannel, *c.chosen);
            EXPECT_EQ(t.TakeOutput(), "");
        } else {
            EXPECT_EQ(t.TakeOutput(), kRefusal);
        }
    }
    // A valid list still wins over what the count implies.
    SwitchRun listed({"-channels1"}, "", 2);
    // The list replaces the implied choice as a whole: two channels alone would give 0 and 1, but
    // the result is channel 1 followed by three unused places.
    EXPECT_EQ(listed.Config().channels.trackerChannel, (Channels{1, kNone, kNone, kNone}));
}

// The console has no input here, as the hint is only printed. The example in the message is made
// from the channels passed in, joined by commas.
TEST(PrintChannelHint, NamesTheChannelsToTry) {
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    PrintChannelHint(std::vector<std::uint16_t>{4, 5, 12, 13}, console);
    PrintChannelHint(std::vector<std::uint16_t>{0}, console);
    EXPECT_EQ(out.str(),
              Lines({"  *** Choose up to four channels with -channels, e.g. -channels4,5,12,13.",
                     "  *** Choose up to four channels with -channels, e.g. -channels0."}));
}

// Matching ignores case, but the name itself must keep it, so the author has to be cut from the
// original argument and not from its upper-cased form. A name is cut at 255 bytes, the most a YM5
// text may hold: of 256 letters the last one is lost.
TEST(ResolveRun, AuthorTakesTheRestAsTyped) {
    struct Case {
        std::vector<std::string> args;
        std::string author;
    } cases[] = {
        {{"-a"}, ""},
        {{"-aComposer"}, "Composer"},
        {{"-acOMPOSER"}, "cOMPOSER"},
        {{"/Anybody"}, "nybody"}, // any second character "a" is the author switch
        {{"-aFirst", "-aSecond"}, "Second"},
        {{"-a" + std::string(255, 'x')}, std::string(255, 'x')},
        {{"-a" + std::string(256, 'x')}, std::string(255, 'x')},
        {{"-a" + std::string(300, 'x')}, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SwitchRun t(c.args);
        EXPECT_EQ(t.Config().texts.author, c.author) << c.args[0];
        EXPECT_EQ(t.Config().texts.title, "module name");
        EXPECT_EQ(t.TakeOutput(), "");
    }
}

// Switches are handled strictly from left to right, so prompts and error lines mix in argument
// order. The report on "-bogus" follows " Title :" on the same line because the typed line end
// goes to the input and does not appear in the output.
TEST(ResolveRun, PromptsReadOneLineEachInArgumentOrder) {
    SwitchRun t({"-prompttitles", "-bogus", "-promptauthors", "-prompttitle"},
                "First title\r\nThe author\n");
    // The third prompt meets the end of the input: the empty line.
    EXPECT_EQ(t.TakeOutput(), " Title :  *** No such parameter as -BOGUS.\n Author: Title :");
    EXPECT_EQ(t.Config().texts.author, "The author");
    // The last prompt finds no more input and still counts as an answer, so it replaces both the
    // first title and the module's name with an empty text.
    EXPECT_EQ(t.Config().texts.title, "");
}

// The part of a line beyond 255 bytes must be read and dropped. If it stayed in the input, the
// title prompt would get the left-over "y" letters, for example 145 of them at length 400, instead
// of its own line.
TEST(ResolveRun, PromptedTextKeeps255Bytes) {
    for (std::size_t length : {255u, 256u, 400u}) {
        SwitchRun t({"-a", "-promptauthor", "-prompttitle"},
                    std::string(length, 'y') + "\n" + std::string(length, 't') + "\n");
        EXPECT_EQ(t.Config().texts.author, std::string(255, 'y')) << length;
        EXPECT_EQ(t.Config().texts.title, std::string(255, 't')) << length;
    }
}

TEST(ResolveRun, TheLaterSwitchWins) {
    // The author prompt still uses up its line although "-aTyped" overrides the answer; otherwise
    // the title would become "Prompted".
    SwitchRun t({"-promptauthor", "-aTyped", "-prompttitle"}, "Prompted\nTitle\n");
    EXPECT_EQ(t.Config().texts.author, "Typed");
    EXPECT_EQ(t.Config().texts.title, "Title");
    SwitchRun u({"-aTyped", "-promptauthor"}, "Prompted\n");
    EXPECT_EQ(u.Config().texts.author, "Prompted");
}

// One digit is read after the keyword, and a missing digit or a letter counts as 0. Tracker
// channels run from 0 to 3 and chip voices from 0 to 2. An accepted channel also turns digidrums
// on, while a refused one changes nothing. "-nodigi" turns them off but keeps the channel, so the
// order of the two switches matters.
TEST(ResolveRun, DrumChannels) {
    struct Case {
        std::vector<std::string> args;
        std::uint8_t xm;
        std::uint8_t ym;
        bool digidrums;
        std::string lines;
    } cases[] = {
        {{"-ddchnxm0"}, 0, 0, true, ""},
        {{"-ddchnxm2"}, 2, 0, true, ""},
        {{"-ddchnxm3"}, 3, 0, true, ""}, // the last tracker channel
        {{"-ddchnxm"}, 0, 0, true, ""},
        {{"-ddchnxmx"}, 0, 0, true, ""},
        {{"-ddchnxm12"}, 1, 0, true, ""}, // one digit only
        {{"-DDCHNXM1"}, 1, 0, true, ""},
        {{"-ddchnym0"}, 3, 0, true, ""},
        {{"-ddchnym1"}, 3, 1, true, ""},
        {{"-ddchnym2"}, 3, 2, true, ""}, // the last chip voice
        {{"-nodigi", "-ddchnxm1"}, 1, 0, true, ""},
        {{"-ddchnxm1", "-nodigi"}, 1, 0, false, ""},
        {{"-ddchnym1", "-nodigi"}, 3, 1, false, ""},
        {{"-ddchnxm4"}, 3, 0, false, "  *** No such channel as -DDCHNXM4.\n"},
        {{"-ddchnxm9"}, 3, 0, false, "  *** No such channel as -DDCHNXM9.\n"},
        {{"-ddchnym3"}, 3, 0, false, "  *** No such channel as -DDCHNYM3.\n"},
        {{"-ddchnym2", "-ddchnym9"}, 3, 2, true, "  *** No such channel as -DDCHNYM9.\n"},
        {{"-ddchnxm1", "-ddchnxm2"}, 2, 0, true, ""},
    };
    for (const Case& c : cases) {
        SwitchRun t(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(t.Replay().xmDrumChannel, c.xm);
        EXPECT_EQ(t.Replay().ymDrumChannel, c.ym);
        EXPECT_EQ(t.Replay().useDigidrums, c.digidrums);
        EXPECT_EQ(t.TakeOutput(), c.lines);
    }
}

// A list holds one to four different channel numbers, counted from 0, with single commas between
// them and each below the module's channel count. Numbers too large for their type must be refused
// and not wrapped: 4294967296 would become 0 in 32 bits, and 99999 would become 34463 in 16 bits,
// both of them existing channels.
TEST(ResolveRun, ChannelLists) {
    using Channels = std::array<std::int32_t, 4>;
    constexpr std::int32_t kNone = ChannelChoice::kNone;
    struct Case {
        std::vector<std::string> args;
        std::uint16_t trackerChannels; // of the module
        // No value means that the run is refused, because no valid list was given and the module's
        // channel count implies no choice.
        std::optional<Channels> chosen;
        std::string lines;
    } cases[] = {
        {{"-channels0,1,2,3"}, 4, Channels{0, 1, 2, 3}, ""},
        {{"-channels3,2,1,0"}, 4, Channels{3, 2, 1, 0}, ""},
        {{"-channels7"}, 8, Channels{7, kNone, kNone, kNone}, ""}, // the last channel
        {{"-CHANNELS0,5"}, 8, Channels{0, 5, kNone, kNone}, ""},
        {{"-channels31,0,30,1"}, 32, Channels{31, 0, 30, 1}, ""},
        {{"-channels007,1"}, 8, Channels{7, 1, kNone, kNone}, ""},
        {{"-channels8"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS8.\n"},
        {{"-channels0,1,2,3,4"},
         8,
         std::nullopt,
         "  *** No such channel list as -CHANNELS0,1,2,3,4.\n"},
        {{"-channels1,1"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS1,1.\n"},
        {{"-channels"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS.\n"},
        {{"-channels1,"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS1,.\n"},
        {{"-channels,1"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS,1.\n"},
        {{"-channels1 2"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS1 2.\n"},
        {{"-channels-1"}, 8, std::nullopt, "  *** No such channel list as -CHANNELS-1.\n"},
        {{"-channels4294967296"},
         8,
         std::nullopt,
         "  *** No such channel list as -CHANNELS4294967296.\n"},
        // Numbers from 32,768 on are channels of a large module, never negative.
        {{"-channels0,1,2,32768"}, 65535, Channels{0, 1, 2, 32768}, ""},
        {{"-channels65534,32767"}, 65535, Channels{65534, 32767, kNone, kNone}, ""},
        {{"-channels65535"},
         65535,
         std::nullopt,
         "  *** No such channel list as -CHANNELS65535.\n"},
        {{"-channels32767"}, 32768, Channels{32767, kNone, kNone, kNone}, ""},
        {{"-channels0,32768"},
         32768,
         std::nullopt,
         "  *** No such channel list as -CHANNELS0,32768.\n"},
        {{"-channels99999"},
         65535,
         std::nullopt,
         "  *** No such channel list as -CHANNELS99999.\n"},
        // A refused list leaves the choice as it was; a later one wins.
        {{"-channels1,2", "-channels9"},
         8,
         Channels{1, 2, kNone, kNone},
         "  *** No such channel list as -CHANNELS9.\n"},
        {{"-channels1,2", "-channels3"}, 8, Channels{3, kNone, kNone, kNone}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // The module is taken to have cells beyond the fourth channel, so a refused list cannot be
        // hidden by falling back to the first four.
        SwitchRun t(c.args, "", c.trackerChannels);
        if (c.chosen) {
            ASSERT_TRUE(t.config.has_value());
            EXPECT_EQ(t.config->channels.trackerChannel, *c.chosen);
            EXPECT_EQ(t.TakeOutput(), c.lines);
        } else {
            // Without a valid list, a module of other than four channels is refused
            // after the switches' own lines.
            EXPECT_FALSE(t.config.has_value());
            EXPECT_EQ(t.TakeOutput(), c.lines + kRefusal);
        }
    }
}

TEST(ResolveRun, ARefusedModuleWithoutChannelsHearsNothingOfItsSwitches) {
    // An eight-channel module without any channel list cannot be converted whatever the other
    // switches say, so it is refused before a prompt is shown or an error is reported.
    SwitchRun t({"-bogus", "-prompttitle", "-ddchnxm9"}, "typed\n", 8);
    EXPECT_FALSE(t.config.has_value());
    EXPECT_EQ(t.TakeOutput(), kRefusal);
    // Any CHANNELS switch, valid or not, lets the others speak first.
    SwitchRun u({"-bogus", "-CHANNELS9", "-prompttitle"}, "typed\n", 8);
    EXPECT_FALSE(u.config.has_value());
    // The refusal comes after all the switches have been handled, and so follows " Title :"
    // directly without a line break.
    EXPECT_EQ(u.TakeOutput(), std::string("  *** No such parameter as -BOGUS.\n"
                                          "  *** No such channel list as -CHANNELS9.\n"
                                          " Title :") +
                                  kRefusal);
    // A four-channel module with a list it cannot take converts its own channels.
    SwitchRun v({"-channels4"}, "", 4);
    // Channel 4 is one past the last of four, so the list is reported and dropped; the run goes on
    // because four channels imply their own choice.
    EXPECT_EQ(v.Config().channels.trackerChannel, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(v.TakeOutput(), "  *** No such channel list as -CHANNELS4.\n");
}

// The rate must be a whole number from 10 to 1000. Unlike the drum channels, it allows no text
// after the digits, so "200hz" is refused. The given flag is set only by an accepted rate, and a
// refused one leaves both values as they were: "-rate100" followed by "-rate7" keeps 100 as given.
TEST(ResolveRun, TrackerAndItsFrameRate) {
    SwitchRun none({});
    EXPECT_FALSE(none.Config().trackerMode);
    EXPECT_EQ(none.Config().frameRate, 50);
    EXPECT_FALSE(none.Config().rateGiven);
    struct Case {
        std::vector<std::string> args;
        std::uint16_t rate;
        bool given;
        std::string lines;
    } cases[] = {
        {{"-tracker"}, 50, false, ""},
        {{"-tracker", "-rate10"}, 10, true, ""},     // the lowest
        {{"-tracker", "-RATE1000"}, 1000, true, ""}, // the highest
        {{"-tracker", "-rate200hz"}, 50, false, "  *** No such frame rate as -RATE200HZ.\n"},
        {{"-tracker", "-rate9"}, 50, false, "  *** No such frame rate as -RATE9.\n"},
        {{"-tracker", "-rate1001"}, 50, false, "  *** No such frame rate as -RATE1001.\n"},
        {{"-tracker", "-rate"}, 50, false, "  *** No such frame rate as -RATE.\n"},
        {{"-tracker", "-rate-60"}, 50, false, "  *** No such frame rate as -RATE-60.\n"},
        {{"-tracker", "-rate0060"}, 60, true, ""},
        {{"-tracker", "-rate100", "-rate7"}, 100, true, "  *** No such frame rate as -RATE7.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        SwitchRun t(c.args);
        EXPECT_TRUE(t.Config().trackerMode);
        EXPECT_EQ(t.Config().frameRate, c.rate);
        EXPECT_EQ(t.Config().rateGiven, c.given);
        EXPECT_EQ(t.TakeOutput(), c.lines);
    }
    // The request is found at any position and by the same matching as other switches: dash or
    // slash, any case, extra letters allowed. A frame rate alone does not ask for tracker mode.
    EXPECT_TRUE(AsksForTracker(std::vector<std::string>{"-x", "/TRACKER"}));
    EXPECT_TRUE(AsksForTracker(std::vector<std::string>{"-trackermode"}));
    EXPECT_FALSE(
        AsksForTracker(std::vector<std::string>{"-tracke", "tracker", "xtracker", "-rate50"}));
}

TEST(PrintUsage, TheWholeScreen) {
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    PrintUsage(console);
    // The entire text is compared, so any change to the usage screen needs the same change in
    // kUsageScreen.
    EXPECT_EQ(out.str(), Lines(test::kUsageScreen));
}

} // namespace
} // namespace kovax::driver
