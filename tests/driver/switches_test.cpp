#include "driver/driver.h"
#include "support/test_run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::driver {
namespace {

using test::Lines;
using test::TestRun;

TEST(UpperCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(UpperCase("-ddChnXm2"), "-DDCHNXM2");
    EXPECT_EQ(UpperCase(std::string("\xe4z{@`a\0", 7)), std::string("\xe4Z{@`A\0", 7));
    EXPECT_EQ(UpperCase(""), "");
}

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
                 {"-3", -3},
                 {"+4", 4},
                 {"-", 0},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(StringToNumber(c.text), c.value) << c.text;
    }
}

// A run record as the driver leaves it just before the switches: the
// archiver found, the texts at their defaults, the drum channel 3.
struct SwitchRun : TestRun {
    explicit SwitchRun(std::vector<std::string> switches, const std::string& input = "")
        : TestRun(input) {
        run->args = {"in.xm", "out.ym"};
        run->args.insert(run->args.end(), switches.begin(), switches.end());
        run->settings.packOutput = true;
        run->settings.xmDrumChannel = 3;
        run->settings.songTitle = "module name";
        run->settings.songComment = "Converted from a mod by KOVAX. Use linear volume!";
        ApplySwitches(*run);
    }
};

TEST(ApplySwitches, KeywordsIgnoreTheFirstCharacterCaseAndWhatFollows) {
    for (const char* arg : {"-NoPack", "-NOPACK", "/nopack", "xnopack", "-nopackage"}) {
        SwitchRun t({arg});
        EXPECT_FALSE(t->settings.packOutput) << arg;
        EXPECT_EQ(t.TakeOutput(), "") << arg;
    }
    SwitchRun t({"-ym3bx", "-OLDMODVIB", "-freqTorvik", "-logvolume"});
    EXPECT_TRUE(t->settings.writeYm3b);
    EXPECT_TRUE(t->settings.modVibrato);
    EXPECT_TRUE(t->settings.useAltPitchTable);
    EXPECT_TRUE(t->settings.logVolume);
    EXPECT_EQ(t->settings.songComment, "Converted from a mod by KOVAX.");
    EXPECT_TRUE(t->settings.packOutput);
}

TEST(ApplySwitches, UnknownArgumentsAreReportedUpperCasedAndSkipped) {
    SwitchRun t({"nopack", "-", "-nopac", "-ddchn", "-x\xe4"});
    EXPECT_TRUE(t->settings.packOutput);
    EXPECT_EQ(t.TakeOutput(),
              Lines({"  *** No such parameter as NOPACK.", "  *** No such parameter as -.",
                     "  *** No such parameter as -NOPAC.", "  *** No such parameter as -DDCHN.",
                     "  *** No such parameter as -X\xe4."}));
}

TEST(ApplySwitches, AuthorTakesTheRestAsTyped) {
    struct Case {
        std::vector<std::string> args;
        std::string author;
    } cases[] = {
        {{"-a"}, ""},
        {{"-aComposer"}, "Composer"},
        {{"-acOMPOSER"}, "cOMPOSER"},
        {{"/Anybody"}, "nybody"}, // any second character "a" is the author switch
        {{"-aFirst", "-aSecond"}, "Second"},
        {{"-a" + std::string(300, 'x')}, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SwitchRun t(c.args);
        EXPECT_EQ(t->settings.songAuthor, c.author) << c.args[0];
    }
}

TEST(ApplySwitches, PromptsReadOneLineEachInArgumentOrder) {
    SwitchRun t({"-prompttitles", "-bogus", "-promptauthors", "-prompttitle"},
                "First title\r\nThe author\n");
    // The third prompt meets the end of the input: the empty line.
    EXPECT_EQ(t.TakeOutput(), " Title :  *** No such parameter as -BOGUS.\n Author: Title :");
    EXPECT_EQ(t->settings.songAuthor, "The author");
    EXPECT_EQ(t->settings.songTitle, "");
}

TEST(ApplySwitches, PromptedTextKeeps255Bytes) {
    SwitchRun t({"-a", "-promptauthor"}, std::string(400, 'y') + "\n");
    EXPECT_EQ(t->settings.songAuthor, std::string(255, 'y'));
}

TEST(ApplySwitches, DrumChannels) {
    struct Case {
        std::vector<std::string> args;
        std::uint8_t xm;
        std::uint8_t ym;
        bool digidrums;
        std::string lines;
    } cases[] = {
        {{"-ddchnxm2"}, 2, 0, true, ""},
        {{"-ddchnxm"}, 0, 0, true, ""},
        {{"-ddchnxmx"}, 0, 0, true, ""},
        {{"-ddchnxm12"}, 1, 0, true, ""},
        {{"-ddchnym1"}, 3, 1, true, ""},
        {{"-nodigi", "-ddchnxm1"}, 1, 0, true, ""},
        {{"-ddchnxm1", "-nodigi"}, 1, 0, false, ""},
        {{"-ddchnxm4"}, 3, 0, false, "  *** No such channel as -DDCHNXM4.\n"},
        {{"-ddchnym3"}, 3, 0, false, "  *** No such channel as -DDCHNYM3.\n"},
        {{"-ddchnym2", "-ddchnym9"}, 3, 2, true, "  *** No such channel as -DDCHNYM9.\n"},
    };
    for (const Case& c : cases) {
        SwitchRun t(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(t->settings.xmDrumChannel, c.xm);
        EXPECT_EQ(t->settings.ymDrumChannel, c.ym);
        EXPECT_EQ(t->settings.useDigidrums, c.digidrums);
        EXPECT_EQ(t.TakeOutput(), c.lines);
    }
}

TEST(ApplySwitches, TwoArgumentsApplyNothing) {
    TestRun t;
    t->args = {"-nopack", "-ym3b"}; // file names, not switches
    t->settings.packOutput = true;
    ApplySwitches(*t);
    EXPECT_TRUE(t->settings.packOutput);
    EXPECT_FALSE(t->settings.writeYm3b);
    EXPECT_EQ(t.TakeOutput(), "");
}

} // namespace
} // namespace kovax::driver
