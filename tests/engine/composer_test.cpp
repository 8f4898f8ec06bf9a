// The frame composer, heard through the replay: which channel feeds which
// voice, the tone and volume registers, the frame-wide registers and the YM5
// digidrum fields, as whole frames.
#include "engine_fixture.h"

#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

RowCell Effect(std::uint8_t effect, std::uint8_t param) {
    return RowCell{0, 0, 0, effect, param};
}

// A quiet frame with the three tone periods, each taken modulo 65536. R1 and
// R5 keep only the four period bits (their top bits carry other fields); R3
// keeps its whole high byte.
RegisterFrame Tones(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    RegisterFrame f = QuietFrame();
    f[0] = static_cast<std::uint8_t>(a & 0xFF);
    f[1] = static_cast<std::uint8_t>((a >> 8) & 0x0F);
    f[2] = static_cast<std::uint8_t>(b & 0xFF);
    f[3] = static_cast<std::uint8_t>(b >> 8);
    f[4] = static_cast<std::uint8_t>(c & 0xFF);
    f[5] = static_cast<std::uint8_t>(0xF0 | ((c >> 8) & 0x0F));
    return f;
}

TEST(ComposeVoice, VoicesFollowTheChannelsThatAreNotTheDrumChannel) {
    // Channel c plays notes 49, 36, 25, 61 (periods 225, 477, 901, 112) at
    // volumes 8, 16, 24, 32 (registers 2, 4, 6, 8).
    struct Case {
        std::uint8_t drumChannel; // the tracker channel that is not a voice
        RegisterFrame frame;      // the one frame of the song
    } cases[] = {
        {3, Frame("E1 00 DD 01 85 F3 00 38 02 04 06 F0 00 FF 00 00")},
        {2, Frame("E1 00 DD 01 70 F0 00 38 02 04 08 F0 00 FF 00 00")},
        {1, Frame("E1 00 85 03 70 F0 00 38 02 06 08 F0 00 FF 00 00")},
        {0, Frame("DD 01 85 03 70 F0 00 38 04 06 08 F0 00 FF 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drum channel " << int{c.drumChannel});
        EngineSong t;
        t.Rows(0, 1);
        t.module.song.tempo = 1;
        t.settings.xmDrumChannel = c.drumChannel;
        const std::uint8_t notes[4] = {49, 36, 25, 61};
        for (std::uint8_t ch = 0; ch < 4; ++ch) {
            t.Cell(0, 0, ch,
                   RowCell{notes[ch], 0, static_cast<std::uint8_t>(0x10 + 8 * (ch + 1)), 0, 0});
        }
        EXPECT_TRUE(SameFrames(t.Frames(), {c.frame}));
    }
}

TEST(ComposeVoice, PeriodSumWithVibratoOffset) {
    // Row 0 (tempo 2) brings channel 0 from note 4 (period 3034) to 3000 and
    // channels 1 and 2 from note 95 (period 15) to 3 with portamento up; row 1
    // (F0A in the drum channel: tempo 10) gives all three vibrato 48, whose
    // offsets run 0, 6, 11, 14, 15, 14, 11, 6, 0, -7.
    EngineSong t;
    t.Rows(0, 2);
    t.module.song.tempo = 2;
    t.Cell(0, 0, 0, RowCell{4, 0, 0, kPortaUp, 34});
    t.Cell(0, 0, 1, RowCell{95, 0, 0, kPortaUp, 12});
    t.Cell(0, 0, 2, RowCell{95, 0, 0, kPortaUp, 12});
    for (std::uint8_t ch = 0; ch < 3; ++ch) {
        t.Cell(0, 1, ch, Effect(kVibrato, 0x48));
    }
    t.Cell(0, 1, 3, Effect(kSetSpeed, 10));
    const auto frames = t.Frames();

    std::vector<RegisterFrame> expected = {Tones(3034, 15, 15), Tones(3000, 3, 3)};
    for (const int offset : {0, 6, 11, 14, 15, 14, 11, 6, 0, -7}) {
        const auto high = static_cast<std::uint16_t>(3000 + offset);
        const auto low = static_cast<std::uint16_t>(3 + offset); // below 0 it wraps
        expected.push_back(Tones(high, low, low));
    }
    EXPECT_TRUE(SameFrames(frames, expected));
    // 3000 - 7 = 0xBB1; 3 - 7 wraps to 0xFFFC, whose high byte stands whole in
    // R3 and as its low nibble in R5.
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_TRUE(
        SameFrames({frames[11]}, {Frame("B1 0B FC FF FC FF 00 38 00 00 00 F0 00 FF 00 00")}));
}

TEST(ComposeVoice, VolumeRegister) {
    // Channel 0, note 49 in row 0, one row per frame (tempo 1); the volumes come
    // from the volume column (10h + v sets v, 8xh and 9xh slide once), C and
    // Y B1 (envelope mode: bit 4).
    struct Case {
        const char* what;
        bool log;                          // LOGVOL
        std::vector<RowCell> rows;         // channel 0, one row per frame
        std::vector<std::uint8_t> volumes; // R8 of each frame
    } cases[] = {
        {"64 and 60 give 15, 59 gives 14",
         false,
         {{49, 0, 0x10 + 64, 0, 0}, {0, 0, 0x10 + 60, 0, 0}, {0, 0, 0x10 + 59, 0, 0}},
         {15, 15, 14}},
        {"3 gives 0, 4 gives 1", false, {{49, 0, 0x13, 0, 0}, {0, 0, 0x14, 0, 0}}, {0, 1}},
        {"LOGVOL: 64, 4, 3, 0",
         true,
         {{49, 0, 0x50, 0, 0}, {0, 0, 0x14, 0, 0}, {0, 0, 0x13, 0, 0}, {0, 0, 0x10, 0, 0}},
         {15, 3, 0, 0}},
        {"LOGVOL: 51, 52, 67, 68 and 100 (beyond the curve)",
         true,
         {{49, 0, 0x10 + 51, 0, 0},
          {0, 0, 0x10 + 52, 0, 0},
          {0, 0, 0, kSetVolume, 67},
          {0, 0, 0, kSetVolume, 68},
          {0, 0, 0, kSetVolume, 100}},
         {14, 15, 15, 15, 15}},
        {"a slide below 0 gives 0 and leaves the channel at 0",
         false,
         {{49, 0, 0x15, 0, 0}, {0, 0, 0x8A, 0, 0}, {0, 0, 0x94, 0, 0}}, // 5, -5, 0 + 4
         {1, 0, 1}},
        {"LOGVOL: the same",
         true,
         {{49, 0, 0x15, 0, 0}, {0, 0, 0x8A, 0, 0}, {0, 0, 0x94, 0, 0}},
         {3, 0, 3}},
        {"envelope mode adds bit 4", false, {{49, 0, 0x10 + 40, kChipSwitch, 0xB1}}, {16 + 10}},
        {"LOGVOL: envelope mode", true, {{49, 0, 0x10 + 40, kChipSwitch, 0xB1}}, {16 + 14}},
        {"LOGVOL: envelope mode on a volume below 0",
         true,
         {{49, 0, 0x15, kChipSwitch, 0xB1}, {0, 0, 0x8A, 0, 0}, {0, 0, 0x94, 0, 0}},
         {16 + 3, 16, 16 + 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSong t;
        t.settings.logVolume = c.log;
        t.Column(0, c.rows, 1);
        EXPECT_TRUE(SameFrames(t.Frames(), VoiceAFrames({225}, c.volumes)));
    }
}

TEST(ComposeVoice, VeryLargeVolumesAreFullVolume) {
    // CFF (255), then 63 rows of 9Fh (15 up each): 1200 in the last frame, past
    // 1020 to 1035, where volume / 4 leaves 8 bits.
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "LOGVOL" : "linear");
        std::vector<RowCell> rows{{49, 0, 0, kSetVolume, 0xFF}};
        rows.resize(64, RowCell{0, 0, 0x9F, 0, 0});
        EngineSong t;
        t.settings.logVolume = log;
        t.Column(0, rows, 1);
        EXPECT_TRUE(SameFrames(t.Frames(), Repeated(VoiceA(225, 15), 64)));
    }
}

TEST(ComposeFrame, EnvelopeShapeReachesTheFrameOnlyFromTheLastVoiceChannel) {
    struct Case {
        const char* what;
        std::uint8_t drumChannel;
        std::uint8_t channel; // where Y<shape> stands
        std::uint8_t shape;   // Y's parameter
        std::uint8_t r13;     // in the frame of its tick 0
    } cases[] = {
        {"Y0A on channel 2, the last voice", 3, 2, 0x0A, 0x0A},
        {"Y00 on channel 2", 3, 2, 0x00, 0x00},
        {"Y0F on channel 2", 3, 2, 0x0F, 0x0F},
        {"Y10 is no shape", 3, 2, 0x10, 0xFF},
        {"Y0A on channel 0: channel 2's turn gives none", 3, 0, 0x0A, 0xFF},
        {"Y0A on channel 1", 3, 1, 0x0A, 0xFF},
        {"drum channel 0: channel 3 is the last voice", 0, 3, 0x0D, 0x0D},
        {"drum channel 0: channel 2 is not", 0, 2, 0x0D, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSong t;
        t.settings.xmDrumChannel = c.drumChannel;
        t.Column(c.channel, {Effect(kChipSwitch, c.shape)}, 2);
        RegisterFrame first = QuietFrame();
        first[13] = c.r13;
        // Only tick 0 carries the shape.
        EXPECT_TRUE(SameFrames(t.Frames(), {first, QuietFrame()}));
    }
}

TEST(ComposeFrame, EnvelopePeriodAndTimerSynthFieldsStandInEveryFrame) {
    // One row per frame; W, Y Cx, P and S from any voice channel stand from
    // their row on. W beyond 63 takes entry 63; P keeps its low three bits.
    EngineSong t;
    t.Rows(0, 14);
    t.module.song.tempo = 1;
    t.Cell(0, 1, 0, Effect(kEnvelopeNote, 10));
    t.Cell(0, 1, 1, Effect(kChipSwitch, 0xC1));
    t.Cell(0, 1, 2, Effect(kTimerSynthPrescaler, 3));
    t.Cell(0, 2, 0, Effect(kTimerSynthCount, 100));
    t.Cell(0, 3, 1, Effect(kEnvelopeNote, 100));
    t.Cell(0, 4, 0, Effect(kEnvelopeNote, 62));
    t.Cell(0, 5, 1, Effect(kEnvelopeNote, 63));
    t.Cell(0, 6, 2, Effect(kEnvelopeNote, 64));
    t.Cell(0, 7, 0, Effect(kEnvelopeNote, 0));
    t.Cell(0, 8, 0, Effect(kTimerSynthPrescaler, 7));
    t.Cell(0, 9, 1, Effect(kTimerSynthPrescaler, 8));
    t.Cell(0, 10, 2, Effect(kTimerSynthCount, 0xFF));
    t.Cell(0, 11, 0, Effect(kTimerSynthCount, 0));
    t.Cell(0, 12, 2, Effect(kChipSwitch, 0xC0));
    t.Cell(0, 13, 0, Effect(kChipSwitch, 0xC3));
    const std::vector<RegisterFrame> expected = {
        //     R0 R1 R2 R3 R4 R5 R6 R7 R8 R9 10 11 12 13 14 15
        Frame("00 00 00 00 00 F0 00 38 00 00 00 F0 00 FF 00 00"),
        Frame("00 10 00 00 00 F0 60 38 00 00 00 86 00 FF 00 00"), // W10 YC1 P3
        Frame("00 10 00 00 00 F0 60 38 00 00 00 86 00 FF 64 00"), // S100
        Frame("00 10 00 00 00 F0 60 38 00 00 00 00 00 FF 64 00"), // W100
        Frame("00 10 00 00 00 F0 60 38 00 00 00 01 00 FF 64 00"), // W62
        Frame("00 10 00 00 00 F0 60 38 00 00 00 00 00 FF 64 00"), // W63
        Frame("00 10 00 00 00 F0 60 38 00 00 00 00 00 FF 64 00"), // W64
        Frame("00 10 00 00 00 F0 60 38 00 00 00 F0 00 FF 64 00"), // W0
        Frame("00 10 00 00 00 F0 E0 38 00 00 00 F0 00 FF 64 00"), // P7
        Frame("00 10 00 00 00 F0 00 38 00 00 00 F0 00 FF 64 00"), // P8
        Frame("00 10 00 00 00 F0 00 38 00 00 00 F0 00 FF FF 00"), // S255
        Frame("00 10 00 00 00 F0 00 38 00 00 00 F0 00 FF 00 00"), // S0
        Frame("00 00 00 00 00 F0 00 38 00 00 00 F0 00 FF 00 00"), // YC0
        Frame("00 30 00 00 00 F0 00 38 00 00 00 F0 00 FF 00 00"), // YC3
    };
    EXPECT_TRUE(SameFrames(t.Frames(), expected));
}

TEST(ComposeFrame, TimerSynthVoiceKeepsTheToneBitsOfR1) {
    // Voice A at period 3819 (0xEEB) under YC3: R1 holds both the period's top
    // nibble and the timer-synth voice; R5 holds voice C's top nibble (3608 is
    // 0xE18) under its fixed F0h.
    EngineSong t;
    t.Rows(0, 1);
    t.module.song.tempo = 1;
    t.Cell(0, 0, 0, RowCell{0, 0, 0, 0, 0x37}); // arpeggio around entry 0: tick 0 plays it
    t.Cell(0, 0, 1, Effect(kChipSwitch, 0xC3));
    t.Cell(0, 0, 2, RowCell{1, 0, 0, 0, 0});
    EXPECT_TRUE(SameFrames(t.Frames(), {Frame("EB 3E 00 00 18 FE 00 38 00 00 00 F0 00 FF 00 00")}));
}

// Instruments 1 to 3 have samples in slots 1 to 3; channel 0 plays note 49 at
// full volume; the drum channel holds `drum`. Tempo 2, one row.
struct DrumSong : EngineSong {
    explicit DrumSong(RowCell drum, std::uint8_t ymDrum = 0) {
        for (std::uint8_t i = 1; i <= 3; ++i) {
            Instrument(i, 64, i);
        }
        settings.useDigidrums = true;
        settings.ymDrumChannel = ymDrum;
        Rows(0, 1);
        module.song.tempo = 2;
        Cell(0, 0, 0, RowCell{49, 0, 0x50, 0, 0});
        Cell(0, 0, 3, drum);
    }
};

TEST(ComposeFrame, DigidrumStartOnEachVoice) {
    // Frame 0 starts digidrum 2 (slot 3) with note 49: the voice number in R3
    // bits 4-5, the digidrum number in place of that voice's volume, control
    // value 1 in R8 bits 5-7 and count 73 in R15. Frame 1 keeps the timer.
    struct Case {
        std::uint8_t voice;  // the chip voice digidrums play on (-ddchnym)
        RegisterFrame start; // frame 0, which starts the digidrum
    } cases[] = {
        {0, Frame("E1 00 00 10 00 F0 00 38 22 00 00 F0 00 FF 00 49")},
        {1, Frame("E1 00 00 20 00 F0 00 38 2F 02 00 F0 00 FF 00 49")},
        {2, Frame("E1 00 00 30 00 F0 00 38 2F 00 02 F0 00 FF 00 49")},
    };
    const RegisterFrame later = Frame("E1 00 00 00 00 F0 00 38 2F 00 00 F0 00 FF 00 49");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << int{c.voice});
        DrumSong t(RowCell{49, 3, 0, 0, 0}, c.voice);
        EXPECT_TRUE(SameFrames(t.Frames(), {c.start, later}));
    }
}

TEST(ComposeFrame, DigidrumTranslatesThroughTheSlotMap) {
    const RegisterFrame later = Frame("E1 00 00 00 00 F0 00 38 2F 00 00 F0 00 FF 00 49");
    {
        SCOPED_TRACE("instrument 3 got slot 1 (an earlier one has no sample): digidrum 0");
        DrumSong t(RowCell{49, 3, 0, 0, 0});
        t.module.drums.instrumentSlotMap[3] = 1;
        EXPECT_TRUE(SameFrames(t.Frames(),
                               {Frame("E1 00 00 10 00 F0 00 38 20 00 00 F0 00 FF 00 49"), later}));
    }
    {
        SCOPED_TRACE("instrument 32 in slot 15: digidrum 14");
        DrumSong t(RowCell{49, 32, 0, 0, 0});
        t.Instrument(32, 64, 15);
        EXPECT_TRUE(SameFrames(t.Frames(),
                               {Frame("E1 00 00 10 00 F0 00 38 2E 00 00 F0 00 FF 00 49"), later}));
    }
}

TEST(ComposeFrame, NoDigidrumFieldsWithoutAStartableDrum) {
    struct Case {
        const char* what;
        RowCell drum;   // the drum channel's cell
        bool digidrums; // digidrums on
    } cases[] = {
        {"digidrums off", {49, 3, 0, 0, 0}, false},
        {"instrument 0", {49, 0, 0, 0, 0}, true},
        {"instrument without a slot", {49, 5, 0, 0, 0}, true},
        {"instrument 33", {49, 33, 0, 0, 0}, true},
        {"instrument above 32", {49, 40, 0, 0, 0}, true},
        {"note beyond the rate table", {154, 3, 0, 0, 0}, true},
        {"no note", {0, 3, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrumSong t(c.drum);
        t.settings.useDigidrums = c.digidrums;
        // Voice A keeps its own volume; R3, R8's top bits and R15 stay 0.
        EXPECT_TRUE(SameFrames(t.Frames(), Repeated(VoiceA(225, 15), 2)));
    }
}

TEST(ComposeFrame, NoteLastInTheRateTableStartsADrumWithoutATimer) {
    // Note 153 wants more than 614,400 Hz: the digidrum starts, and the timer
    // keeps the setting before any start, control value 0 and count 0.
    DrumSong t(RowCell{153, 3, 0, 0, 0});
    EXPECT_TRUE(SameFrames(
        t.Frames(), {Frame("E1 00 00 10 00 F0 00 38 02 00 00 F0 00 FF 00 00"), VoiceA(225, 15)}));
}

TEST(ComposeFrame, ADrumWhoseRateFindsNoTimerKeepsTheLastSetting) {
    EngineSong t;
    t.Instrument(1, 64, 1);
    t.settings.useDigidrums = true;
    // Notes 49 (count 73), 123 (more than 614,400 Hz), 122 (count 1), 123.
    t.Column(3, {{49, 1, 0, 0, 0}, {123, 1, 0, 0, 0}, {122, 1, 0, 0, 0}, {123, 1, 0, 0, 0}}, 1);
    const std::vector<RegisterFrame> expected = {
        Frame("00 00 00 10 00 F0 00 38 20 00 00 F0 00 FF 00 49"),
        Frame("00 00 00 10 00 F0 00 38 20 00 00 F0 00 FF 00 49"),
        Frame("00 00 00 10 00 F0 00 38 20 00 00 F0 00 FF 00 01"),
        Frame("00 00 00 10 00 F0 00 38 20 00 00 F0 00 FF 00 01"),
    };
    EXPECT_TRUE(SameFrames(t.Frames(), expected));
}

} // namespace
} // namespace kovax::engine::test
