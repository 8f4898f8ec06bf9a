// End-to-end runs of kovax: the banner, the usage screen, the input checks,
// the switches with their prompts, and a complete unpacked conversion.
#include "kovax_runner.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// Runs the kovax program as a child process and checks its console text, exit code and output file
// against fixed expectations. A test writes its input into the temporary directory of a Kovax,
// calls Run and then reads the result back from the same directory. Tests that get as far as a
// module call WithoutArchiver first, so the run uses a copy with no archiver beside it and ends in
// a plain YM file whose bytes can be checked. Modules start from SmallModule and are changed
// before they are written. Where the console text is compared whole, an extra, lost or reordered
// line also fails.
TEST(Cli, FewerThanTwoArgumentsShowTheUsageScreen) {
    Kovax k;
    // The second case names a song.xm that does not exist, so the argument count must be checked
    // before the input is looked for.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"song.xm"}}) {
        CommandResult r = k.Run(args);
        std::vector<std::string> lines{kBanner};
        lines.insert(lines.end(), kUsageScreen.begin(), kUsageScreen.end());
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Cli, InputChecks) {
    XmModule eight = SmallModule();
    eight.channels = 8;
    // The pattern gets eight channels too, so that it agrees with the module's channel count.
    eight.patterns = {EmptyPattern(4, 8)};
    eight.patterns[0].Set(1, 6, XmCell{49, 1, 0, 0, 0}); // the one note, beyond channel 3
    // A valid image that the cases below cut or alter, so the refusal can only come from that
    // damage.
    std::vector<std::uint8_t> header = BuildXm(SmallModule());
    struct Case {
        const char* what;
        std::function<void(const Kovax&)> setup;
        std::vector<std::string> lines; // after the banner and the go-on line
        int exitCode;
    } cases[] = {
        {"no such file", [](const Kovax&) {}, {"  *** File not found."}, 1},
        {"a directory",
         [](const Kovax& k) { std::filesystem::create_directory(k.Path("song.xm")); },
         {"  *** File not found."},
         1},
        {"16 bytes",
         [](const Kovax& k) { k.Write("song.xm", std::vector<std::uint8_t>(16, 'E')); },
         {kNoArchiver, "  *** I/O error #100: read past the end of song.xm"},
         100},
        {"identification text, then the end before offset 336",
         [&](const Kovax& k) {
             // The end of the range is exclusive: 335 bytes cover offsets 0 to 334, one byte short
             // of 336.
             k.Write("song.xm", {header.begin(), header.begin() + 335});
         },
         {kNoArchiver, "  *** I/O error #100: read past the end of song.xm"},
         100},
        {"a tab for the last blank",
         [&](const Kovax& k) {
             // Changes a copy, because the lambdas share the header by reference.
             auto bytes = header;
             // Offset 16 is the blank after the colon, the last of the 17 characters of the
             // identification text.
             bytes[16] = '\t';
             k.Write("song.xm", bytes);
         },
         {kNoArchiver, "  *** Invalid module."},
         1},
        {"eight channels",
         [&](const Kovax& k) { k.WriteModule("song.xm", eight); },
         {kNoArchiver, "  *** Only 4-channel modules, please.",
          "  *** Choose up to four channels with -channels, e.g. -channels6."},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kovax k;
        // Makes the missing-archiver line predictable. The two "File not found" cases stop before
        // that line, the others print it first.
        k.WithoutArchiver();
        c.setup(k);
        CommandResult r = k.Run({"song.xm", "out.ym"});
        std::vector<std::string> lines{kBanner, kGoOn};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(r.out, Lines(lines));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_FALSE(k.Exists("out.ym"));
    }
}

// The lines of a complete run of SmallModule without packing.
std::vector<std::string> SmallModuleRun(std::vector<std::string> afterChecks = {}) {
    std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
    // Extra lines belong between the archiver check and the first instrument.
    lines.insert(lines.end(), afterChecks.begin(), afterChecks.end());
    for (const char* line : {"#   :1"}) {
        lines.push_back(line);
    }
    lines.push_back(NameLine("Beep"));
    lines.push_back(" Converting...");
    lines.push_back(" Saving...");
    return lines;
}

TEST(Cli, IdentificationTextInAnyLetterCase) {
    for (const char* id : {"EXTENDED MODULE: ", "extended module: ", "Extended Module: "}) {
        Kovax k;
        k.WithoutArchiver();
        XmModule m = SmallModule();
        m.idText = id;
        k.WriteModule("song.xm", m);
        // The write permission can only be taken away once the module has been written.
        std::filesystem::permissions(k.Path("song.xm"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read);
        CommandResult r = k.Run({"song.xm", "out.ym"}); // a read-only input is fine
        EXPECT_EQ(r.out, Lines(SmallModuleRun())) << id;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(k.Exists("out.ym"));
    }
}

TEST(Cli, OnlyThe32FirstInstrumentsAreRead) {
    Kovax k;
    k.WithoutArchiver();
    XmModule m = SmallModule();
    m.instruments.clear();
    // Eight instruments more than the limit. They carry no samples, which does not keep them from
    // being listed.
    for (int i = 1; i <= 40; ++i) {
        XmInstrument inst;
        inst.name = "i" + std::to_string(i);
        m.instruments.push_back(inst);
    }
    k.WriteModule("song.xm", m);
    CommandResult r = k.Run({"song.xm", "out.ym"});
    std::vector<std::string> lines{kBanner, kGoOn, kNoArchiver};
    // Instruments 33 to 40 must leave no line, not even a warning, and the run still succeeds.
    for (int i = 1; i <= 32; ++i) {
        lines.push_back("#   :1");
        lines.push_back(NameLine("i" + std::to_string(i)));
    }
    lines.push_back(" Converting...");
    lines.push_back(" Saving...");
    EXPECT_EQ(r.out, Lines(lines));
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Cli, SwitchesAndPromptsInArgumentOrder) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", SmallModule());
    // The author prompt meets the end of the input and takes the empty line.
    CommandResult r = k.Run(
        {"song.xm", "out.ym", "-prompttitle", "-bogus", "-aWho", "-promptauthor"}, "My title\r\n");
    // A prompt prints no line break of its own, so the complaint about -bogus follows " Title :"
    // on the same line. The order of the texts shows that switches are handled one by one as
    // given.
    EXPECT_EQ(r.out,
              Lines({kBanner, kGoOn, kNoArchiver, " Title :  *** No such parameter as -BOGUS.",
                     " Author:#   :1", NameLine("Beep"), " Converting...", " Saving..."}));
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::uint8_t> ym = k.Read("out.ym");
    // The texts start at offset 34: eight letters and a zero byte for the title, then a single
    // zero byte for the author. The later prompt's empty answer has thus replaced the "Who" of
    // -aWho, and the carriage return of the typed line is gone.
    const std::string texts(ym.begin() + 34, ym.begin() + 34 + 9 + 1);
    // The length is given because a string built from the literal alone would end at the first
    // zero byte.
    EXPECT_EQ(texts, std::string("My title\0\0", 10));
}

TEST(Cli, ClosedStandardInputGivesEmptyAnswers) {
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", SmallModule());
    // Built by hand because Kovax::Run has no way to pass closeStdin.
    Command command;
    command.argv = {k.exe, "song.xm", "out.ym", "-promptauthor", "-prompttitle"};
    command.cwd = k.dir.path;
    command.env = k.env;
    command.closeStdin = true;
    CommandResult r = RunCommand(command);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(" Author: Title :#   :1\n"), std::string::npos) << r.out;
    // The file holds the title before the author, although the prompts were asked the other way
    // round.
    std::vector<std::uint8_t> ym = k.Read("out.ym");
    EXPECT_EQ(ym[34], 0); // empty title
    EXPECT_EQ(ym[35], 0); // empty author
}

// Every line shows C0 and C1 control characters as blanks: in a name from the
// module (raw 9Bh, the CSI of an 8-bit terminal, and U+009B in UTF-8) and in
// what the user typed; UTF-8 text ("Ё", D0h 81h) stays whole.
TEST(Cli, ControlCharactersShowAsBlanksInEveryLine) {
    Kovax k;
    k.WithoutArchiver();
    XmModule m = SmallModule();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x9b2J"
    // would read the 2 as part of the escape.
    m.instruments[0].name = "Hat\x9b"
                            "2J\xc2\x9b"
                            "0m\xd0\x81";
    k.WriteModule("song.xm", m);
    CommandResult r = k.Run({"song.xm", "out.ym", "-channels1\x1b[2J",
                             "-x\t\xc2\x85\x9b"
                             "31m",
                             "-ddchnxm9\x1b", "-report"});
    // One blank stands for each control character, not for each byte: C2h 9Bh gives one. The raw
    // name has 12 bytes, and the ten blanks expected after it make up the 22 bytes of an XM
    // instrument name.
    const std::string shown = "Hat 2J 0m\xd0\x81";
    EXPECT_EQ(r.out,
              Lines({kBanner, kGoOn, kNoArchiver, "  *** No such channel list as -CHANNELS1 [2J.",
                     "  *** No such parameter as -X   31M.", "  *** No such channel as -DDCHNXM9 .",
                     "#   :1", "name:" + shown + std::string(10, ' '), " Converting...",
                     " Saving...", " Report:", "  Nothing was left out."}));
    EXPECT_EQ(r.exitCode, 0);
    // A file name in an I/O error line too.
    r = k.Run({"song.xm", "miss\x1b[0m\x9bing/out.ym"});
    EXPECT_EQ(r.out, Lines({kBanner, kGoOn,
                            "  *** I/O error #3: cannot create miss [0m ing/out.ym (No such file "
                            "or directory)"}));
    EXPECT_EQ(r.exitCode, 3);
}

} // namespace
} // namespace kovax::test

namespace kovax::test {
namespace {

TEST(Cli, ASongLongerThanTheFrameStoreIsCut) {
    Kovax k;
    k.WithoutArchiver();
    XmModule m = SmallModule();
    // Plays the single pattern 256 times, so a small file gives a song almost four times as long
    // as the limit.
    m.orders.assign(256, 0);
    m.songLength = 0; // all 256 positions
    m.tempo = 31;
    m.patterns[0] = EmptyPattern(64); // 256 x 64 x 31 = 507,904 frames
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0, 0, 0});
    k.WriteModule("song.xm", m);
    CommandResult r = k.Run({"song.xm", "out.ym"});
    EXPECT_EQ(r.out,
              Lines({kBanner, kGoOn, kNoArchiver, "#   :1", NameLine("Beep"), " Converting...",
                     "  *** Song too long: cut to 131072 frames.", " Saving..."}));
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::uint8_t> ym = k.Read("out.ym");
    // The frame count is stored with its high byte first: 00 02 00 00 is 2 x 65536 = 131072, the
    // length after the cut and not the 507,904 asked for.
    EXPECT_EQ(std::vector<std::uint8_t>(ym.begin() + 12, ym.begin() + 16),
              (std::vector<std::uint8_t>{0x00, 0x02, 0x00, 0x00}));
    // Each kept frame takes 16 bytes, 2,097,152 in all; with the 100 bytes around them the file
    // has 2,097,252.
    EXPECT_EQ(ym.size(), 34u + 11 + 1 + 50 + 16u * 131072 + 4); // "Small song", its zero byte, ...
}

} // namespace
} // namespace kovax::test
