// The -report switch: what the YM file could not carry, one line per kind of
// loss in order of first occurrence, with its count and first place; only what
// the replay played counts, and the report changes no byte of the output.
#include "kovax_runner.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// A song that loses nothing: one 8-row pattern at tempo 2, three voices with
// converted effects, a digidrum on channel 3 (converted with -ddchnxm3).
XmModule CleanSong() {
    XmModule m;
    m.name = "clean";
    m.tempo = 2;
    m.orders = {0};
    m.patterns = {EmptyPattern(8)};
    XmPattern& p = m.patterns[0];
    p.Set(0, 0, XmCell{49, 1, 0x40, 4, 0x46});
    p.Set(0, 1, XmCell{37, 1, 0, 0, 0x37});
    p.Set(1, 2, XmCell{61, 1, 0x30, 3, 0x10});
    p.Set(2, 0, XmCell{0, 0, 0x85, 10, 0x12});
    p.Set(0, 3, XmCell{49, 2, 0, 0, 0});
    p.Set(4, 3, XmCell{49, 2, 0, 15, 3});
    XmInstrument tone;
    tone.name = "tone";
    tone.samples = {XmSample{}};
    tone.samples[0].pcm8 = {0, 20, 40, 20};
    XmInstrument drum;
    drum.name = "drum";
    drum.samples = {XmSample{}};
    drum.samples[0].pcm8 = {0, 60, -60, 30};
    m.instruments = {tone, drum};
    return m;
}

struct Reported {
    CommandResult r;
    std::vector<std::string> report;  // the lines after " Report:", each continued line joined
    std::vector<std::string> printed; // the same as printed, at most 80 columns each
    std::vector<std::uint8_t> ym;     // the file written
};

Reported Convert(const std::vector<std::uint8_t>& module, std::vector<std::string> switches) {
    Kovax k;
    k.WithoutArchiver();
    k.Write("song.xm", module);
    std::vector<std::string> args{"song.xm", "out.ym"};
    args.insert(args.end(), switches.begin(), switches.end());
    Reported got{k.Run(args), {}, {}, {}};
    ReportLines lines = ReportOf(got.r.out);
    got.report = std::move(lines.joined);
    got.printed = std::move(lines.printed);
    if (k.Exists("out.ym")) {
        got.ym = k.Read("out.ym");
    }
    return got;
}

Reported Convert(const XmModule& module, std::vector<std::string> switches = {"-ddchnxm3"}) {
    return Convert(BuildXm(module), switches);
}

// The report's last line when -tracker would play what it lists.
constexpr const char* kTrackerPlays = "  -tracker plays these as the tracker does.";

std::string At(int position, int pattern, int row, int channel) {
    return "first at position " + std::to_string(position) + " (pattern " +
           std::to_string(pattern) + "), row " + std::to_string(row) + ", channel " +
           std::to_string(channel) + ".";
}

TEST(Report, ASongThatLosesNothing) {
    const Reported got = Convert(CleanSong(), {"-ddchnxm3", "-report"});
    EXPECT_EQ(got.r.exitCode, 0) << got.r.out;
    EXPECT_EQ(got.report, std::vector<std::string>{"  Nothing was left out."});
    EXPECT_TRUE(got.r.out.ends_with(" Saving...\n Report:\n  Nothing was left out.\n"))
        << got.r.out;
}

TEST(Report, EffectsOfTheVoiceChannelsThatAreNotConverted) {
    struct Case {
        XmCell cell;
        std::string what;
        bool tracker = true; // -tracker plays it as the tracker does
    } cases[] = {
        {{0, 0, 0, 7, 0x44}, "effect 7 (tremolo) not converted"},
        {{0, 0, 0, 8, 0x80}, "effect 8 (set panning) not converted", false},
        {{0, 0, 0, 9, 0x10}, "effect 9 (sample offset) not converted", false},
        {{0, 0, 0, 11, 0}, "effect B (position jump) not converted"},
        {{0, 0, 0, 16, 0x40}, "effect G (set global volume) not converted"},
        {{0, 0, 0, 17, 0x01}, "effect H (global volume slide) not converted"},
        {{0, 0, 0, 20, 0}, "effect K (key off) not converted"},
        {{0, 0, 0, 21, 3}, "effect L (set envelope position) not converted"},
        {{0, 0, 0, 27, 0x11}, "effect R (multi retrig note) not converted"},
        {{0, 0, 0, 29, 0x11}, "effect T (tremor) not converted"},
        {{0, 0, 0, 33, 0x12}, "effect X (extra fine portamento) not converted"},
        {{0, 0, 0, 14, 0x01}, "effect E0 (set filter) not converted", false},
        {{0, 0, 0, 14, 0x31}, "effect E3 (glissando control) not converted"},
        {{0, 0, 0, 14, 0x41}, "effect E4 (vibrato control) not converted"},
        {{0, 0, 0, 14, 0x52}, "effect E5 (set finetune) not converted"},
        {{0, 0, 0, 14, 0x62}, "effect E6 (pattern loop) not converted"},
        {{0, 0, 0, 14, 0x71}, "effect E7 (tremolo control) not converted"},
        {{0, 0, 0, 14, 0x88}, "effect E8 (set panning) not converted", false},
        {{0, 0, 0, 14, 0x93}, "effect E9 (retrig note) not converted"},
        {{0, 0, 0, 14, 0xC3}, "effect EC (note cut) not converted"},
        {{0, 0, 0, 14, 0xD2}, "effect ED (note delay) not converted"},
        {{0, 0, 0, 14, 0xE4}, "effect EE (pattern delay) not converted"},
        {{0, 0, 0, 18, 0x11}, "effect I (not an XM effect) not converted", false},
        {{0, 0, 0, 36, 0x11}, "effect #36 (not an XM effect) not converted", false},
        {{0, 0, 0, 6, 0x02},
         "effect 6 (vibrato and volume slide): its vibrato not converted, the volume slide plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = CleanSong();
        m.patterns[0].Set(3, 1, c.cell);
        m.patterns[0].Set(6, 1, c.cell);
        const Reported got = Convert(m, {"-ddchnxm3", "-report"});
        std::vector<std::string> expected{"  " + c.what + ": 2 time(s), " + At(0, 0, 3, 1)};
        if (c.tracker) {
            expected.push_back(kTrackerPlays);
        }
        EXPECT_EQ(got.report, expected);
    }
    // The converted effects and sub-effects at the ends of their ranges report nothing.
    for (XmCell converted :
         {XmCell{0, 0, 0, 14, 0x1F}, XmCell{0, 0, 0, 14, 0x21}, XmCell{0, 0, 0, 14, 0xAF},
          XmCell{0, 0, 0, 14, 0xB1}, XmCell{0, 0, 0, 5, 0x20}, XmCell{0, 0, 0, 12, 0x40},
          XmCell{0, 0, 0, 25, 3}, XmCell{0, 0, 0, 28, 9}, XmCell{0, 0, 0, 32, 5},
          XmCell{0, 0, 0, 34, 0x05}, XmCell{0, 0, 0, 15, 0x01}, XmCell{0, 0, 0, 15, 0x1F}}) {
        XmModule m = CleanSong();
        m.patterns[0].Set(3, 1, converted);
        EXPECT_EQ(Convert(m, {"-ddchnxm3", "-report"}).report,
                  std::vector<std::string>{"  Nothing was left out."})
            << int{converted.effect} << " " << int{converted.param};
    }
}

TEST(Report, EachSubEffectOfEIsAKindOfItsOwn) {
    XmModule m = CleanSong();
    m.patterns[0].Set(3, 1, XmCell{0, 0, 0, 14, 0x62}); // E62: pattern loop
    m.patterns[0].Set(5, 2, XmCell{0, 0, 0, 14, 0xE4}); // EE4: pattern delay
    m.patterns[0].Set(6, 1, XmCell{0, 0, 0, 14, 0x63});
    EXPECT_EQ(Convert(m, {"-ddchnxm3", "-report"}).report,
              (std::vector<std::string>{
                  "  effect E6 (pattern loop) not converted: 2 time(s), " + At(0, 0, 3, 1),
                  "  effect EE (pattern delay) not converted: 1 time(s), " + At(0, 0, 5, 2),
                  kTrackerPlays}));
}

TEST(Report, TempoChangesAndVolumeColumnCommands) {
    XmModule m = CleanSong();
    m.patterns[0].Set(5, 2, XmCell{0, 0, 0, 15, 0x20}); // the lowest BPM a tracker takes
    m.patterns[0].Set(6, 3, XmCell{0, 0, 0, 15, 0x96}); // also from the digidrum channel
    m.patterns[0].Set(7, 0, XmCell{0, 0, 0, 15, 0x20});
    m.patterns[0].Set(3, 0, XmCell{0, 0, 0x9F, 0, 0}); // the last converted volume command
    m.patterns[0].Set(4, 0, XmCell{0, 0, 0xA0, 0, 0});
    m.patterns[0].Set(4, 1, XmCell{0, 0, 0xB5, 0, 0});
    m.patterns[0].Set(4, 2, XmCell{0, 0, 0xC8, 0, 0});
    m.patterns[0].Set(6, 0, XmCell{0, 0, 0xD1, 0, 0});
    m.patterns[0].Set(6, 1, XmCell{0, 0, 0xE1, 0, 0});
    m.patterns[0].Set(6, 2, XmCell{0, 0, 0xFF, 0, 0});
    m.patterns[0].Set(7, 1, XmCell{0, 0, 0xA3, 0, 0});
    const Reported got = Convert(m, {"-ddchnxm3", "-report"});
    EXPECT_EQ(got.report,
              (std::vector<std::string>{
                  "  volume column vibrato speed (Ax) ignored: 2 time(s), " + At(0, 0, 4, 0),
                  "  volume column vibrato depth (Bx) ignored: 1 time(s), " + At(0, 0, 4, 1),
                  "  volume column set panning (Cx) ignored: 1 time(s), " + At(0, 0, 4, 2),
                  "  tempo change to BPM 32 ignored: the YM file plays at a fixed rate of 50 Hz: "
                  "2 time(s), " +
                      At(0, 0, 5, 2),
                  "  volume column panning slide left (Dx) ignored: 1 time(s), " + At(0, 0, 6, 0),
                  "  volume column panning slide right (Ex) ignored: 1 time(s), " + At(0, 0, 6, 1),
                  "  volume column tone portamento (Fx) ignored: 1 time(s), " + At(0, 0, 6, 2),
                  "  tempo change to BPM 150 ignored: the YM file plays at a fixed rate of 50 Hz: "
                  "1 time(s), " +
                      At(0, 0, 6, 3),
                  kTrackerPlays,
              }));
    // A BPM that gives the file's own rate loses nothing: F8C in a 140-BPM song
    // (56 Hz), and 141, whose 282 / 5 is 56 too; 139 gives 55.
    XmModule same = CleanSong();
    same.bpm = 140;
    same.patterns[0].Set(5, 2, XmCell{0, 0, 0, 15, 0x8C});
    same.patterns[0].Set(6, 2, XmCell{0, 0, 0, 15, 0x8D});
    EXPECT_EQ(Convert(same, {"-ddchnxm3", "-report"}).report,
              std::vector<std::string>{"  Nothing was left out."});
    same.patterns[0].Set(7, 2, XmCell{0, 0, 0, 15, 0x8B});
    EXPECT_EQ(Convert(same, {"-ddchnxm3", "-report"}).report,
              (std::vector<std::string>{
                  "  tempo change to BPM 139 ignored: the YM file plays at a fixed rate of 56 Hz: "
                  "1 time(s), " +
                      At(0, 0, 7, 2),
                  kTrackerPlays}));
    // Speed 0 holds its row for 256 ticks, in a voice channel as in the
    // digidrum channel; the tracker stops the song there.
    XmModule zero = CleanSong();
    zero.patterns[0].Set(6, 1, XmCell{0, 0, 0, 15, 0});
    zero.patterns[0].Set(7, 3, XmCell{0, 0, 0, 15, 0});
    EXPECT_EQ(Convert(zero, {"-ddchnxm3", "-report"}).report,
              (std::vector<std::string>{"  speed 0 (F00): the row plays 256 ticks; the tracker "
                                        "stops the song there: 2 time(s), " +
                                            At(0, 0, 6, 1),
                                        kTrackerPlays}));
}

TEST(Report, TheDigidrumChannel) {
    XmModule m = CleanSong();
    m.patterns[0].Set(2, 3, XmCell{0, 0, 0, 4, 0x46});  // vibrato there means nothing
    m.patterns[0].Set(3, 3, XmCell{49, 2, 0x40, 0, 0}); // instrument 2 has a slot: a drum
    m.patterns[0].Set(5, 3, XmCell{49, 0, 0, 15, 3});   // no instrument: no drum; F is timing
    m.patterns[0].Set(6, 3, XmCell{49, 7, 0, 0, 0x37}); // an instrument the song lacks
    m.patterns[0].Set(7, 3, XmCell{0, 0, 0, 13, 0});    // D is timing too
    const Reported got = Convert(m, {"-ddchnxm3", "-report"});
    EXPECT_EQ(
        got.report,
        (std::vector<std::string>{
            "  effect 4 (vibrato) in the digidrum channel ignored: 1 time(s), " + At(0, 0, 2, 3),
            "  volume column in the digidrum channel ignored: digidrums play at their own "
            "volume: 1 time(s), " +
                At(0, 0, 3, 3),
            "  digidrum channel notes whose instrument has no digidrum slot played no drum: "
            "2 time(s), " +
                At(0, 0, 5, 3),
            "  effect 0 (arpeggio) in the digidrum channel ignored: 1 time(s), " + At(0, 0, 6, 3),
        }));
}

TEST(Report, DigidrumsOffAreSaidOnce) {
    for (const auto& [switches, hint] :
         {std::pair<std::vector<std::string>, std::string>{{"-report"}, "-ddchnxm3"},
          {{"-ddchnxm1", "-nodigi", "-report"}, "-ddchnxm1"}}) {
        XmModule m = CleanSong();
        if (hint == "-ddchnxm1") { // the drums move to channel 1
            for (std::size_t row = 0; row < 8; ++row) {
                const XmCell drum = m.patterns[0].At(row, 3);
                m.patterns[0].Set(row, 3, m.patterns[0].At(row, 1));
                m.patterns[0].Set(row, 1, drum);
            }
        }
        const Reported got = Convert(m, switches);
        EXPECT_EQ(got.report,
                  std::vector<std::string>{
                      "  digidrum channel notes played no drum: digidrums are off "
                      "(use " +
                      hint + "): 2 time(s), " + At(0, 0, 0, hint == "-ddchnxm1" ? 1 : 3)})
            << got.r.out;
    }
}

TEST(Report, NotesWithoutATonePeriod) {
    XmModule m = CleanSong();
    m.patterns[0].Set(3, 0, XmCell{95, 0, 0, 0, 0}); // B-7 has a period
    m.patterns[0].Set(4, 1, XmCell{96, 0, 0, 0, 0}); // the last note has none
    m.patterns[0].Set(5, 2, XmCell{96, 0, 0, 3, 0x20});
    m.patterns[0].Set(6, 0, XmCell{97, 0, 0, 0, 0}); // key-off is silent by intent
    for (const char* table : {"-report", "-freqtorvik"}) {
        const Reported got = Convert(m, {"-ddchnxm3", "-report", table});
        EXPECT_EQ(got.report, (std::vector<std::string>{
                                  "  notes the pitch table has no tone period for: the voice "
                                  "falls silent: 2 time(s), " +
                                      At(0, 0, 4, 1),
                                  kTrackerPlays}));
    }
}

TEST(Report, OrderEntriesWithoutTheirPattern) {
    XmModule m = CleanSong();
    m.orders = {0, 1, 4, 1};
    m.patterns.push_back(EmptyPattern(8));
    m.patterns[1].rowsField = 0;
    m.patterns[1].rawData = std::vector<std::uint8_t>{};
    const Reported got = Convert(m, {"-ddchnxm3", "-report"});
    EXPECT_EQ(got.report,
              (std::vector<std::string>{
                  "  order entries naming a pattern stored with no rows (played as 64 empty "
                  "rows): 2 time(s), first at position 1 (pattern 1).",
                  "  order entries naming a pattern the file lacks (played as 64 empty rows): "
                  "1 time(s), first at position 2 (pattern 4).",
                  kTrackerPlays,
              }));
}

TEST(Report, RestartPositionsThatCannotLoop) {
    {
        XmModule m = CleanSong();
        m.orders = {0, 0};
        m.restart = 2; // one beyond the last position
        const Reported got = Convert(m, {"-ddchnxm3", "-report"});
        EXPECT_EQ(got.report, std::vector<std::string>{
                                  "  restart position 2 is at or beyond the song's 2 positions: "
                                  "the YM file loops to frame 0."});
        m.restart = 1; // the last position loops fine
        EXPECT_EQ(Convert(m, {"-ddchnxm3", "-report"}).report,
                  std::vector<std::string>{"  Nothing was left out."});
    }
    {
        // A break sends the song to row 40, beyond the 8 rows of position 1, the
        // restart position: it plays nothing, and no later position plays.
        XmModule m = CleanSong();
        m.orders = {0, 0};
        m.restart = 1;
        m.patterns[0].Set(7, 2, XmCell{0, 0, 0, 13, 40});
        const Reported got = Convert(m, {"-ddchnxm3", "-report"});
        EXPECT_EQ(got.report, std::vector<std::string>{
                                  "  restart position 1 begins after the last frame the file "
                                  "keeps: the YM file loops to frame 0."});
    }
}

TEST(Report, TheFrameRateAndYm3b) {
    struct Case {
        std::uint16_t bpm;
        std::vector<std::string> switches;
        std::vector<std::string> lines;
    } cases[] = {
        {150,
         {"-ym3b"},
         {"  YM3b plays at 50 Hz; this song runs at 60 Hz, so it plays 0.83 times as fast."}},
        {63,
         {"-ym3b"},
         {"  YM3b plays at 50 Hz; this song runs at 25 Hz, so it plays 2.00 times as fast."}},
        {125, {"-ym3b"}, {"  Nothing was left out."}},
        {127, {"-ym3b"}, {"  Nothing was left out."}}, // 254 / 5 is 50 as well
        {150, {}, {"  Nothing was left out."}},        // YM5 states its rate
        {2, {}, {"  BPM 2 gives a frame rate of 0 Hz: no player can time the file."}},
        {125,
         {"-ym3b", "-ddchnxm3"},
         {"  digidrums: a YM3b file has no place for them, 2 started."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        XmModule m = CleanSong();
        m.bpm = c.bpm;
        std::vector<std::string> switches = c.switches;
        if (std::find(switches.begin(), switches.end(), "-ddchnxm3") == switches.end()) {
            for (std::size_t row = 0; row < 8; ++row) { // no drums to be left out
                m.patterns[0].Set(row, 3, XmCell{});
            }
        }
        switches.push_back("-report");
        EXPECT_EQ(Convert(m, switches).report, c.lines);
    }
}

TEST(Report, ASongCutAtTheFrameStore) {
    XmModule m = CleanSong();
    m.orders.assign(256, 0);
    m.songLength = 0;
    m.tempo = 31;
    m.patterns[0] = EmptyPattern(64);                   // 256 x 64 x 31 = 507,904 frames
    m.patterns[0].Set(60, 1, XmCell{0, 0, 0, 7, 0x11}); // played on every position
    const Reported got = Convert(m, {"-report"});
    EXPECT_EQ(got.report, (std::vector<std::string>{
                              // 131,072 frames hold 66 whole positions and 4 rows of the 67th.
                              "  effect 7 (tremolo) not converted: 66 time(s), " + At(0, 0, 60, 1),
                              "  song cut at 131072 frames: 376832 frames lost.",
                              kTrackerPlays,
                          }));
}

// A 16-frame square looped, of relative note `relative` and finetune `finetune`.
XmInstrument SquareInstrument(const std::string& name, std::int8_t relative, std::int8_t finetune) {
    XmInstrument instrument;
    instrument.name = name;
    XmSample s;
    for (int k = 0; k < 16; ++k) {
        s.pcm8.push_back(k < 8 ? 90 : -90);
    }
    s.loopLength = 16;
    s.type = kXmForwardLoop;
    s.relativeNote = relative;
    s.finetune = finetune;
    instrument.samples = {s};
    return instrument;
}

TEST(Report, InstrumentLossesOfAKindInOneLine) {
    // Instruments 3 and 7 to 9: a 16-frame square, relative note -12. C-4 in
    // the tracker: 8,363 / 2 / 16 = 261.34 Hz; the tone voices play the
    // table's C-4, period 225: 555.56 Hz, 12 log2(555.56 / 261.34) = 13.06
    // semitones up. Instrument 4: relative note 0, finetune -16 (1/8 semitone
    // down): 522.69 x 2^(-1/96) = 518.93 Hz, 1.18 semitones up.
    XmModule m = CleanSong();
    XmInstrument layered;
    layered.name = "layered";
    layered.samples = {XmSample{}, XmSample{}, XmSample{}};
    for (XmSample& s : layered.samples) {
        s.pcm8 = {5, 6};
    }
    XmInstrument wide;
    wide.name = "wide";
    wide.samples = {XmSample{}};
    wide.samples[0].type = kXmSample16Bit;
    wide.samples[0].pcm16 = {1000, -1000};
    m.instruments.insert(m.instruments.end(),
                         {SquareInstrument("low", -12, 0), SquareInstrument("tuned", 0, -16),
                          layered, wide, SquareInstrument("low 7", -12, 0),
                          SquareInstrument("low 8", -12, 0), SquareInstrument("low 9", -12, 0)});
    XmPattern& p = m.patterns[0];
    p.Set(2, 1, XmCell{49, 3, 0, 0, 0});
    p.Set(5, 1, XmCell{49, 3, 0, 0, 0});
    p.Set(3, 2, XmCell{49, 4, 0, 0, 0});
    p.Set(4, 2, XmCell{49, 7, 0, 0, 0});
    p.Set(6, 2, XmCell{49, 8, 0, 0, 0});
    p.Set(7, 2, XmCell{49, 9, 0, 0, 0});
    p.Set(1, 3, XmCell{49, 5, 0, 0, 0});
    p.Set(2, 3, XmCell{49, 6, 0, 0, 0});
    p.Set(7, 0, XmCell{0, 5, 0, 0, 0}); // a voice use of the layered one: nothing lost
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    bytes[layout.instrumentHeader[0] + 233] = 0x01; // instrument 1's volume envelope on
    bytes[layout.instrumentHeader[1] + 233] = 0x02; // instrument 2's: sustain, but not on
    const Reported got = Convert(bytes, {"-ddchnxm3", "-report"});
    EXPECT_EQ(
        got.report,
        (std::vector<std::string>{
            "  volume envelopes ignored (the voice holds its volume): instrument 1, "
            "3 note(s), " +
                At(0, 0, 0, 0),
            "  digidrums of their first sample only: instrument 5, 1 note(s), " + At(0, 0, 1, 3),
            "  tone voices play another pitch than the tracker: 13.1 semitones up for "
            "instruments 3 and 7 to 9, 1.2 semitones up for instrument 4, 6 note(s), " +
                At(0, 0, 2, 1),
            "  16-bit samples, only their high bytes kept as digidrums: instrument 6, "
            "1 note(s), " +
                At(0, 0, 2, 3),
            kTrackerPlays,
        }));
}

TEST(Report, EveryLineFitsTheTerminal) {
    // Long instrument lists and places: every printed line within 80 columns,
    // a longer one going on on lines indented by four more blanks, broken
    // between words and never inside "position p (pattern q)".
    XmModule m = CleanSong();
    for (int k = 0; k < 28; k += 2) {
        m.instruments.push_back(SquareInstrument("one " + std::to_string(k), -12, 0));
        m.instruments.push_back(SquareInstrument("two " + std::to_string(k), 5, 0));
    }
    m.orders.assign(200, 0);
    XmPattern& p = m.patterns[0];
    for (std::uint8_t k = 0; k < 28; ++k) {
        p.Set(k % 8, 1 + k % 2, XmCell{49, static_cast<std::uint8_t>(3 + k), 0, 0, 0});
    }
    p.Set(5, 0, XmCell{0, 0, 0, 14, 0x93}); // E9: retrig note
    const Reported got = Convert(m, {"-ddchnxm3", "-report"});
    ASSERT_FALSE(got.printed.empty());
    bool continued = false;
    for (const std::string& line : got.printed) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_TRUE(line.starts_with("  ") && (line[2] != ' ' || line.starts_with("      ")))
            << line;
        continued = continued || line.starts_with("      ");
        // "position p (pattern q)" is never cut.
        const std::size_t position = line.rfind("position ");
        EXPECT_TRUE(position == std::string::npos ||
                    line.find("(pattern", position) != std::string::npos)
            << line;
    }
    EXPECT_TRUE(continued);
    // Joined again, the lines are what was said.
    EXPECT_EQ(got.report.back(), kTrackerPlays);
    EXPECT_TRUE(got.report[0].starts_with("  tone voices play another pitch than the tracker: "))
        << got.report[0];
}

TEST(Report, OnlyWhatIsPlayedCounts) {
    XmModule m = CleanSong();
    m.patterns.push_back(EmptyPattern(8)); // pattern 1 is never in the order list
    m.patterns[1].Set(0, 1, XmCell{0, 0, 0, 11, 0});
    m.patterns[0].Set(1, 0, XmCell{0, 0, 0, 13, 0}); // break: rows 2 to 7 are never played
    m.patterns[0].Set(3, 1, XmCell{0, 0, 0, 7, 0x44});
    m.patterns[0].Set(1, 1, XmCell{0, 0, 0, 7, 0x44}); // the break's own row plays
    const Reported got = Convert(m, {"-ddchnxm3", "-report"});
    EXPECT_EQ(got.report, (std::vector<std::string>{
                              "  effect 7 (tremolo) not converted: 1 time(s), " + At(0, 0, 1, 1),
                              kTrackerPlays}));
}

TEST(Report, ChangesNoByteOfTheOutputAndComesLast) {
    XmModule lossy = CleanSong();
    lossy.patterns[0].Set(3, 1, XmCell{0, 0, 0xC0, 7, 0x44});
    for (const XmModule& m : {CleanSong(), lossy}) {
        for (const std::vector<std::string>& switches :
             {std::vector<std::string>{"-ddchnxm3"}, {"-ym3b"}, {"-logvol", "-ddchnxm0"}}) {
            const Reported plain = Convert(m, switches);
            std::vector<std::string> with = switches;
            with.push_back("-report");
            const Reported reported = Convert(m, with);
            EXPECT_EQ(reported.ym, plain.ym);
            EXPECT_TRUE(reported.r.out.starts_with(plain.r.out));
            EXPECT_TRUE(plain.report.empty());
        }
    }
    // The example song as the README converts it.
    const std::vector<std::uint8_t> demo =
        ReadBytes(std::string(KOVAX_SOURCE_DIR) + "/examples/demo.xm");
    const Reported plain = Convert(demo, {"-ddchnxm3"});
    const Reported reported = Convert(demo, {"-ddchnxm3", "-report"});
    EXPECT_EQ(reported.ym, plain.ym);
    // Its instruments 1 to 4 are squares of 16 frames: the tracker plays C-4 at
    // 8,363 / 16 = 522.69 Hz, the tone voices at 555.56 Hz, 1.06 semitones up.
    ASSERT_EQ(reported.report.size(), 2u);
    EXPECT_TRUE(reported.report[0].starts_with("  tone voices play another pitch than the "
                                               "tracker: 1.1 semitones up for instruments 1 to 4,"))
        << reported.report[0];
    EXPECT_EQ(reported.report[1], kTrackerPlays);
    // README shows this report.
    std::string shown = " Packing...\n Report:\n";
    for (const std::string& line : reported.printed) {
        shown += line + "\n";
    }
    EXPECT_NE(ReadText(std::string(KOVAX_SOURCE_DIR) + "/README.md").find(shown + "```\n"),
              std::string::npos)
        << shown;
}

TEST(Report, AfterPackingAndNotAfterARefusal) {
    Kovax k;
    XmModule m = CleanSong();
    m.patterns[0].Set(3, 1, XmCell{0, 0, 0, 7, 0x44});
    k.WriteModule("song.xm", m);
    CommandResult packed = k.Run({"song.xm", "out.ym", "-ddchnxm3", "-report"});
    EXPECT_EQ(packed.exitCode, 0);
    EXPECT_TRUE(packed.out.ends_with(" Packing...\n Report:\n"
                                     "  effect 7 (tremolo) not converted: 1 time(s), first at "
                                     "position 0 (pattern 0),\n"
                                     "      row 3, channel 1.\n"
                                     "  -tracker plays these as the tracker does.\n"))
        << packed.out;
    XmModule eight = m;
    eight.channels = 8;
    eight.patterns = {EmptyPattern(4, 8)};
    eight.patterns[0].Set(0, 5, XmCell{0, 0, 0, 7, 0x44}); // channel 5 holds a cell
    k.WriteModule("eight.xm", eight);
    CommandResult refused = k.Run({"eight.xm", "out8.ym", "-report"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out.find("Report"), std::string::npos);
}

// The example of README.md, "What the YM file cannot carry", is this song's report.
TEST(Report, TheReadmeExample) {
    XmModule m = CleanSong();
    m.patterns[0].Set(4, 2, XmCell{0, 0, 0xC8, 0, 0});
    m.patterns[0].Set(5, 2, XmCell{0, 0, 0, 15, 0x20});
    m.patterns[0].Set(7, 0, XmCell{0, 0, 0, 15, 0x20});
    XmInstrument layered;
    layered.name = "layered";
    layered.samples = {XmSample{}, XmSample{}, XmSample{}};
    for (XmSample& sample : layered.samples) {
        sample.pcm8 = {5, 6};
    }
    m.instruments.push_back(layered);
    m.patterns[0].Set(1, 3, XmCell{49, 3, 0, 0, 0});
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    bytes[layout.instrumentHeader[0] + 233] = 0x01; // instrument 1's volume envelope on
    const Reported got = Convert(bytes, {"-ddchnxm3", "-report"});
    const std::string readme = ReadText(std::string(KOVAX_SOURCE_DIR) + "/README.md");
    std::string shown = " Report:\n";
    for (const std::string& line : got.printed) {
        shown += line + "\n";
    }
    EXPECT_NE(readme.find("```\n" + shown + "```\n"), std::string::npos) << shown;
}

} // namespace
} // namespace kovax::test
