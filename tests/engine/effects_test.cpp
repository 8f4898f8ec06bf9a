// The channel effects, heard through the replay: cells of channel 0 (voice A)
// in, whole frames out. A channel volume shows only as volume / 4 in R8, so
// where a test must pin a volume exactly, the row also slides it by a step
// that crosses the register's steps (a "probe", usually A05 over four ticks).
#include "engine_fixture.h"

#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

// Effect numbers; tracker letters A..Z are 10..35.

RowCell Effect(std::uint8_t effect, std::uint8_t param) {
    return RowCell{0, 0, 0, effect, param};
}

// Plays `rows` on channel 0, one row each, at `tempo`, and gives every frame.
std::vector<RegisterFrame> PlayChannel0(const std::vector<RowCell>& rows, std::uint16_t tempo,
                                        const ReplaySettings& settings = {}) {
    EngineSong t;
    t.settings = settings;
    t.Column(0, rows, tempo);
    return t.Frames();
}

TEST(ChannelEffects, VolumeColumnOnEveryTickOfItsRow) {
    // Row 0 sets the volume with C and plays note 49 (period 225); row 1 holds
    // the volume-column byte under test, with A<probe> where the probe pins the
    // volume tick 0 left. Tempo 5: one tick 0 and four later ticks.
    struct Case {
        const char* what;
        std::uint8_t start;             // volume set in row 0
        std::uint8_t column;            // the volume-column byte of row 1
        std::uint8_t probe;             // parameter of an A effect in row 1; 0 for none
        std::vector<std::uint8_t> row1; // R8 on the five ticks of row 1
    } cases[] = {
        {"10h sets 0", 30, 0x10, 0x50, {0, 1, 2, 3, 5}},       // 0, 5, 10, 15, 20
        {"50h sets 64", 30, 0x50, 0x05, {15, 14, 13, 12, 11}}, // 64, 59, 54, 49, 44
        {"0Fh does nothing", 30, 0x0F, 0x05, {7, 6, 5, 3, 2}}, // 30, 25, 20, 15, 10
        {"51h does nothing", 30, 0x51, 0x05, {7, 6, 5, 3, 2}},
        {"55h does nothing", 30, 0x55, 0x05, {7, 6, 5, 3, 2}},
        {"5Fh does nothing", 30, 0x5F, 0x05, {7, 6, 5, 3, 2}},
        {"60h slides by 0", 30, 0x60, 0x05, {7, 6, 5, 3, 2}},
        {"65h slides down 5 after tick 0", 30, 0x65, 0, {7, 6, 5, 3, 2}},    // 30, 25, 20, 15, 10
        {"6Fh slides down 15 after tick 0", 63, 0x6F, 0, {15, 12, 8, 4, 0}}, // 63, 48, 33, 18, 3
        {"70h slides by 0", 30, 0x70, 0x05, {7, 6, 5, 3, 2}},
        {"73h slides up 3 after tick 0", 30, 0x73, 0, {7, 8, 9, 9, 10}},  // 30, 33, 36, 39, 42
        {"7Fh slides up 15 after tick 0", 3, 0x7F, 0, {0, 4, 8, 12, 15}}, // 3, 18, 33, 48, 63
        {"80h fine slide by 0", 30, 0x80, 0x05, {7, 6, 5, 3, 2}},
        {"85h fine slide down 5 on tick 0", 30, 0x85, 0x05, {6, 5, 3, 2, 1}},  // 25, 20, 15, 10, 5
        {"8Fh fine slide down 15 on tick 0", 40, 0x8F, 0x05, {6, 5, 3, 2, 1}}, // 25, 20, 15, 10, 5
        {"90h fine slide by 0", 30, 0x90, 0x05, {7, 6, 5, 3, 2}},
        {"93h fine slide up 3 on tick 0", 30, 0x93, 0x05, {8, 7, 5, 4, 3}},    // 33, 28, 23, 18, 13
        {"9Fh fine slide up 15 on tick 0", 30, 0x9F, 0x05, {11, 10, 8, 7, 6}}, // 45, 40, 35, 30, 25
        {"A0h does nothing", 30, 0xA0, 0x05, {7, 6, 5, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowCell row1{0, 0, c.column, c.probe != 0 ? kVolumeSlide : std::uint8_t{0}, c.probe};
        const auto frames = PlayChannel0({{49, 0, 0, kSetVolume, c.start}, row1}, 5);
        const auto startRegister = static_cast<std::uint8_t>(c.start / 4);
        EXPECT_TRUE(SameFrames(frames, Joined({Repeated(VoiceA(225, startRegister), 5),
                                               VoiceAFrames({225}, c.row1)})));
    }
}

TEST(ChannelEffects, InstrumentSetsTheVolumeOfItsOwnFirstSample) {
    // Row 0 sets volume 33 and plays note 49; row 1 holds the instrument (and
    // A05 to pin the volume). Each digidrum slot's sample has a volume other
    // than its instrument's own, so a volume taken through the slot map would show.
    struct Case {
        const char* what;
        std::uint8_t instrument;        // of row 1
        std::uint8_t note;              // of row 1
        std::vector<std::uint8_t> row1; // R8 on the five ticks of row 1
    } cases[] = {
        {"instrument 3 (slot 2): 40", 3, 0, {10, 8, 7, 6, 5}},    // 40, 35, 30, 25, 20
        {"instrument 2 (slot 1): 20", 2, 0, {5, 3, 2, 1, 0}},     // 20, 15, 10, 5, 0
        {"instrument 4 (no slot): 50", 4, 0, {12, 11, 10, 8, 7}}, // 50, 45, 40, 35, 30
        {"instrument 32 (slot 3): 44", 32, 0, {11, 9, 8, 7, 6}},  // 44, 39, 34, 29, 24
        {"instrument 1 has no sample", 1, 0, {8, 7, 5, 4, 3}},    // 33, 28, 23, 18, 13
        {"instrument 5 has no sample, as none past the count", 5, 0, {8, 7, 5, 4, 3}},
        {"instrument 0 is none", 0, 0, {8, 7, 5, 4, 3}},
        {"instrument 33 is beyond the 32 read", 33, 0, {8, 7, 5, 4, 3}},
        {"instrument 255", 255, 0, {8, 7, 5, 4, 3}},
        {"a note without an instrument", 0, 49, {8, 7, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSong t;
        t.Instrument(2, 20, 1);
        t.Instrument(3, 40, 2);
        t.Instrument(4, 50, 0);
        t.Instrument(32, 44, 3);
        t.module.drums.slots[1].volume = 60;
        t.module.drums.slots[2].volume = 10;
        t.module.drums.slots[3].volume = 8;
        t.Column(0, {{49, 0, 0, kSetVolume, 33}, {c.note, c.instrument, 0, kVolumeSlide, 5}}, 5);
        EXPECT_TRUE(SameFrames(t.Frames(),
                               Joined({Repeated(VoiceA(225, 8), 5), VoiceAFrames({225}, c.row1)})));
    }
}

TEST(ChannelEffects, VolumeSlidesAreUnlimitedUntilComposed) {
    {
        SCOPED_TRACE("A12 at tempo 6: -2 then +1 on each of ticks 1 to 5");
        const auto frames = PlayChannel0({{49, 0, 0x40, kVolumeSlide, 0x12}}, 6);
        // 48, 47, 46, 45, 44, 43
        EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225}, {12, 11, 11, 11, 11, 10})));
    }
    {
        SCOPED_TRACE("AF0 from 60 climbs to 135, shown as 15; A0F comes down from there");
        const auto frames = PlayChannel0({{49, 0, 0x10 + 60, kVolumeSlide, 0xF0},
                                          Effect(kVolumeSlide, 0x0F),
                                          Effect(kVolumeSlide, 0x00)},
                                         6);
        // Row 0: 60 .. 135; row 1: 135 .. 60; row 2: 60, 45, 30, 15, 0, -15.
        EXPECT_TRUE(SameFrames(frames, Joined({Repeated(VoiceA(225, 15), 12),
                                               VoiceAFrames({225}, {15, 11, 7, 3, 0, 0})})));
    }
    {
        SCOPED_TRACE("A0F from 2: below 0 the composer makes it 0, in the channel too");
        const auto frames =
            PlayChannel0({{49, 0, 0x12, kVolumeSlide, 0x0F}, Effect(kVolumeSlide, 0x50)}, 3);
        // 2, -13, -15, then from 0: 0, 5, 10.
        EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225}, {0, 0, 0, 0, 1, 2})));
    }
    {
        SCOPED_TRACE("C80 gives 128, limited only in the register");
        const auto frames = PlayChannel0(
            {{49, 0, 0, kSetVolume, 0x80}, Effect(kVolumeSlide, 0x0F), Effect(kVolumeSlide, 0)}, 6);
        // Row 0: 128; row 1: 128, 113, 98, 83, 68, 53; row 2: 53, 38, 23, 8, -7, -15.
        EXPECT_TRUE(SameFrames(frames, Joined({Repeated(VoiceA(225, 15), 11),
                                               VoiceAFrames({225}, {13, 13, 9, 5, 2, 0, 0})})));
    }
    {
        SCOPED_TRACE("6 slides the volume too, and shares A's memory both ways");
        const auto frames = PlayChannel0({{49, 0, 0x40, kVolumeSlide, 0x05},
                                          Effect(kVolumeSlide6, 0),
                                          Effect(kVolumeSlide6, 0x50),
                                          Effect(kVolumeSlide, 0)},
                                         3);
        // 48, 43, 38; 38, 33, 28; 28, 33, 38; 38, 43, 48.
        EXPECT_TRUE(
            SameFrames(frames, VoiceAFrames({225}, {12, 10, 9, 9, 8, 7, 7, 8, 9, 9, 10, 12})));
    }
}

TEST(ChannelEffects, PortamentosStopAtTheTableLimits) {
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "alternative pitch table" : "default pitch table");
        ReplaySettings settings;
        settings.useAltPitchTable = alt;
        {
            SCOPED_TRACE("108 from note 84 (period 29 in both tables) stops at 0");
            // Row 1 starts the note again; the slide memory carries on.
            const auto frames =
                PlayChannel0({{84, 0, 0x50, kPortaUp, 0x08}, {84, 0, 0, kPortaUp, 0}}, 5, settings);
            EXPECT_TRUE(
                SameFrames(frames, VoiceAFrames({29, 21, 13, 5, 0, 29, 21, 13, 5, 0}, {15})));
        }
        {
            SCOPED_TRACE("232 from note 1 stops at the period of entry 0");
            const auto frames = PlayChannel0({{1, 0, 0x50, kPortaDown, 0x32}}, 6, settings);
            const std::vector<std::uint16_t> periods =
                alt ? std::vector<std::uint16_t>{3607, 3657, 3707, 3757, 3807, 3822}
                    : std::vector<std::uint16_t>{3608, 3658, 3708, 3758, 3808, 3819};
            EXPECT_TRUE(SameFrames(frames, VoiceAFrames(periods, {15})));
        }
    }
}

TEST(ChannelEffects, TonePortamentoMovesTowardsTheNote) {
    // Tempo 6; row 2's arpeggio shows that the note of row 1 became the channel's note.
    struct Case {
        const char* what;
        std::vector<RowCell> rows;          // channel 0, tempo 6
        std::vector<std::uint16_t> periods; // voice A's period in each frame
    } cases[] = {
        {"340 from note 49 down to note 36, stopping at it",
         {{49, 0, 0x50, 0, 0}, {36, 0, 0, kTonePorta, 0x40}, Effect(kArpeggio, 0x37)},
         {225, 225, 225, 225, 225, 225,   //
          225, 289, 353, 417, 477, 477,   //
          477, 401, 318, 477, 401, 318}}, // notes 36, 39, 43
        {"3FB (251) ends one period short of it, then reaches it",
         {{49, 0, 0x50, 0, 0}, {36, 0, 0, kTonePorta, 0xFB}},
         {225, 225, 225, 225, 225, 225, //
          225, 476, 477, 477, 477, 477}},
        {"3FB from note 36 up to note 49, one period short first",
         {{36, 0, 0x50, 0, 0}, {49, 0, 0, kTonePorta, 0xFB}, Effect(kArpeggio, 0x37)},
         {477, 477, 477, 477, 477, 477,   //
          477, 226, 225, 225, 225, 225,   //
          225, 189, 150, 225, 189, 150}}, // notes 49, 52, 56
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SameFrames(PlayChannel0(c.rows, 6), VoiceAFrames(c.periods, {15})));
    }
}

TEST(ChannelEffects, TonePortamentoWithVolumeSlideUsesTheSlideMemory) {
    // 520 keeps 20 as the tone portamento's speed and slides the volume by A01's
    // memory; 500 in row 2 then uses both memories.
    const auto frames = PlayChannel0({{49, 0, 0x40, kVolumeSlide, 0x01},
                                      {36, 0, 0, kTonePortaVolumeSlide, 0x20},
                                      Effect(kTonePortaVolumeSlide, 0)},
                                     6);
    // Volumes 48 .. 43, 43 .. 38, 38 .. 33.
    EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225, 225, 225, 225, 225, 225, //
                                                 225, 257, 289, 321, 353, 385, //
                                                 385, 417, 449, 477, 477, 477},
                                                {12, 11, 11, 11, 11, 10, //
                                                 10, 10, 10, 10, 9, 9,   //
                                                 9, 9, 9, 8, 8, 8})));
}

TEST(ChannelEffects, TonePortamentoWithoutATargetSlidesToZero) {
    // Note 84 is period 29; 307 comes down through 1 to 0 and stays there.
    const auto frames =
        PlayChannel0({{84, 0, 0x50, 0, 0}, Effect(kTonePorta, 0x07), Effect(kTonePorta, 0)}, 6);
    EXPECT_TRUE(SameFrames(frames, VoiceAFrames({29, 29, 29, 29, 29, 29, //
                                                 29, 22, 15, 8, 1, 0,    //
                                                 0, 0, 0, 0, 0, 0},
                                                {15})));
}

TEST(ChannelEffects, VibratoMemoryKeepsNonZeroNibbles) {
    // Under OLDMODVIB each row's vibrato starts at position 0, so each row shows
    // its speed (the position step) and depth alone.
    ReplaySettings settings;
    settings.modVibrato = true;
    const auto frames = PlayChannel0(
        {{49, 0, 0x50, kVibrato, 0x46}, Effect(kVibrato, 0x80), Effect(kVibrato, 0x03)}, 4,
        settings);
    EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225, 229, 233, 236,  // 46: positions 4, 8, 12
                                                 225, 233, 236, 233,  // 86: positions 8, 16, 24
                                                 225, 229, 230, 229}, // 83: depth 3
                                                {15})));
}

TEST(ChannelEffects, VibratoPositionSequence) {
    const auto frames = PlayChannel0({{49, 0, 0x50, kVibrato, 0x48}, Effect(kVibrato, 0)}, 10);
    // Tick 0 has no offset; positions 4..32 rise and fall, 32 reads entry 0 and
    // becomes -31, then -27 gives -7. Row 1 carries on from -27: -23 reads
    // entry 9 (-12) and the position climbs through 0 to 9.
    EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225, 231, 236, 239, 240, 239, 236, 231, 225, 218,
                                                 225, 213, 210, 210, 211, 215, 221, 226, 232, 237},
                                                {15})));
}

TEST(ChannelEffects, VibratoPositionRunsOnUnlessModVibrato) {
    for (bool mod : {false, true}) {
        SCOPED_TRACE(mod ? "OLDMODVIB" : "default");
        ReplaySettings settings;
        settings.modVibrato = mod;
        const auto frames =
            PlayChannel0({{49, 0, 0x50, kVibrato, 0x48}, Effect(kVibrato, 0)}, 3, settings);
        // Row 1 starts again at position 0 only under OLDMODVIB.
        const std::vector<std::uint16_t> periods =
            mod ? std::vector<std::uint16_t>{225, 231, 236, 225, 231, 236}
                : std::vector<std::uint16_t>{225, 231, 236, 225, 239, 240};
        EXPECT_TRUE(SameFrames(frames, VoiceAFrames(periods, {15})));
    }
}

TEST(ChannelEffects, FinePortamentosActOnTickZeroBeforeTheNote) {
    struct Case {
        const char* what;
        std::vector<RowCell> rows;          // channel 0, at tempo 1
        std::vector<std::uint16_t> periods; // voice A's period in each frame
    } cases[] = {
        {"E13 raises the pitch by 9 periods, E10 again from memory",
         {{49, 0, 0x50, 0, 0}, Effect(kExtended, 0x13), Effect(kExtended, 0x10)},
         {225, 216, 207}},
        {"E1F by 45, E10 again",
         {{49, 0, 0x50, 0, 0}, Effect(kExtended, 0x1F), Effect(kExtended, 0x10)},
         {225, 180, 135}},
        {"E22 lowers it by 6", {{49, 0, 0x50, 0, 0}, Effect(kExtended, 0x22)}, {225, 231}},
        {"E2F by 45, E20 again",
         {{49, 0, 0x50, 0, 0}, Effect(kExtended, 0x2F), Effect(kExtended, 0x20)},
         {225, 270, 315}},
        {"the note of the same cell comes after the slide",
         {{36, 0, 0x50, kExtended, 0x13}},
         {477}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SameFrames(PlayChannel0(c.rows, 1), VoiceAFrames(c.periods, {15})));
    }
}

TEST(ChannelEffects, FineVolumeSlidesHaveTheirOwnMemories) {
    // EA4, EB1, EA0 from volume 30, each row with the volume column 61h (down 1
    // on each later tick) to pin the volume tick 0 left. Tempo 5.
    const auto frames = PlayChannel0({{49, 0, 0x10 + 30, 0, 0},
                                      {0, 0, 0x61, kExtended, 0xA4},
                                      {0, 0, 0x61, kExtended, 0xB1},
                                      {0, 0, 0x61, kExtended, 0xA0}},
                                     5);
    EXPECT_TRUE(SameFrames(frames, VoiceAFrames({225}, {7, 7, 7, 7, 7,     // 30
                                                        8, 8, 8, 7, 7,     // 34 .. 30
                                                        7, 7, 6, 6, 6,     // 29 .. 25
                                                        7, 7, 6, 6, 6}))); // 29 .. 25
}

TEST(ChannelEffects, ArpeggioWritesThePeriodOnEveryTick) {
    {
        SCOPED_TRACE("037 on note 40: notes 40, 43, 47; the period stays after the row");
        const auto frames = PlayChannel0({{40, 0, 0x50, kArpeggio, 0x37}, {}}, 6);
        EXPECT_TRUE(SameFrames(frames, VoiceAFrames({379, 318, 253, 379, 318, 253, //
                                                     253, 253, 253, 253, 253, 253},
                                                    {15})));
    }
    {
        SCOPED_TRACE("a channel that never had a note arpeggiates around entry 0");
        const auto frames = PlayChannel0({{0, 0, 0x50, kArpeggio, 0x37}}, 3);
        EXPECT_TRUE(SameFrames(frames, VoiceAFrames({3819, 3212, 2550}, {15})));
    }
}

TEST(ChannelEffects, NotesAtTheEndsAndKeyOffKeepTheVolume) {
    struct Case {
        std::uint8_t note;       // of row 1, after note 49 at volume 48
        std::uint16_t period;    // default table
        std::uint16_t altPeriod; // alternative table
    } cases[] = {{1, 3608, 3607}, {95, 15, 15}, {96, 0, 0}, {kKeyOff, 0, 0}};
    for (const Case& c : cases) {
        for (bool alt : {false, true}) {
            SCOPED_TRACE(testing::Message() << "note " << int{c.note} << (alt ? " alt" : ""));
            ReplaySettings settings;
            settings.useAltPitchTable = alt;
            const auto frames =
                PlayChannel0({{49, 0, 0x40, 0, 0}, {c.note, 0, 0, 0, 0}}, 1, settings);
            EXPECT_TRUE(
                SameFrames(frames, VoiceAFrames({225, alt ? c.altPeriod : c.period}, {12})));
        }
    }
}

TEST(ChannelEffects, ChipCommands) {
    // One row each at tempo 1 on channel 0, note 49 at full volume in row 0.
    // Y B1/B0 switch voice A's envelope mode (bit 4 of R8); other Bx, Ax and 10h
    // do nothing; Cx gives the timer-synth voice, its low two bits in R1 bits 4-5;
    // W, S and P stand from their row on.
    const auto frames = PlayChannel0({{49, 0, 0x50, kChipSwitch, 0xB1},
                                      Effect(kChipSwitch, 0x10),
                                      Effect(kChipSwitch, 0xA1),
                                      Effect(kChipSwitch, 0xB2),
                                      Effect(kChipSwitch, 0xBF),
                                      Effect(kChipSwitch, 0xB0),
                                      Effect(kChipSwitch, 0xC2),
                                      Effect(kChipSwitch, 0xD1),
                                      Effect(kChipSwitch, 0xC0),
                                      Effect(kChipSwitch, 0xC1),
                                      Effect(kChipSwitch, 0xCF),
                                      Effect(kEnvelopeNote, 10),
                                      Effect(kTimerSynthCount, 100),
                                      Effect(kTimerSynthPrescaler, 3)},
                                     1);
    const std::vector<RegisterFrame> expected = {
        //     R0 R1 R2 R3 R4 R5 R6 R7 R8 R9 10 11 12 13 14 15
        Frame("E1 00 00 00 00 F0 00 38 1F 00 00 F0 00 FF 00 00"), // YB1
        Frame("E1 00 00 00 00 F0 00 38 1F 00 00 F0 00 FF 00 00"), // Y10
        Frame("E1 00 00 00 00 F0 00 38 1F 00 00 F0 00 FF 00 00"), // YA1
        Frame("E1 00 00 00 00 F0 00 38 1F 00 00 F0 00 FF 00 00"), // YB2
        Frame("E1 00 00 00 00 F0 00 38 1F 00 00 F0 00 FF 00 00"), // YBF
        Frame("E1 00 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YB0
        Frame("E1 20 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YC2
        Frame("E1 20 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YD1
        Frame("E1 00 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YC0
        Frame("E1 10 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YC1
        Frame("E1 30 00 00 00 F0 00 38 0F 00 00 F0 00 FF 00 00"), // YCF
        Frame("E1 30 00 00 00 F0 00 38 0F 00 00 86 00 FF 00 00"), // W0A
        Frame("E1 30 00 00 00 F0 00 38 0F 00 00 86 00 FF 64 00"), // S64
        Frame("E1 30 00 00 00 F0 60 38 0F 00 00 86 00 FF 64 00"), // P03
    };
    EXPECT_TRUE(SameFrames(frames, expected));
}

TEST(ChannelEffects, ChipCommandsInTheDrumChannelDoNothing) {
    EngineSong t;
    t.Column(3,
             {Effect(kEnvelopeNote, 10), Effect(kChipSwitch, 0xC1), Effect(kTimerSynthCount, 100),
              Effect(kTimerSynthPrescaler, 3), Effect(kChipSwitch, 0xB1),
              Effect(kChipSwitch, 0x05)},
             1);
    t.Cell(0, 4, 0, RowCell{49, 0, 0x50, 0, 0}); // a voice that the envelope mode would change
    EXPECT_TRUE(
        SameFrames(t.Frames(), Joined({Repeated(QuietFrame(), 4), Repeated(VoiceA(225, 15), 2)})));
}

} // namespace
} // namespace kovax::engine::test
