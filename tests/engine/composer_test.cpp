#include "engine_fixture.h"

#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

TEST(ComposeVoice, VoicesFollowTheChannelsThatAreNotTheDrumChannel) {
    for (std::uint8_t drum : {3, 0}) {
        EngineRun t;
        t.Rows(0, 1);
        t->module.song.tempo = 1;
        t->settings.xmDrumChannel = drum;
        const std::uint8_t notes[4] = {49, 36, 25, 61}; // periods 225, 477, 901, 112
        for (std::uint8_t c = 0; c < 4; ++c) {
            t.Cell(0, 0, c, RowCell{notes[c], 0, 0, 0, 0});
        }
        auto f = t.Replay().at(0);
        std::vector<int> periods{f[0] | (f[1] & 15) << 8, f[2] | (f[3] & 15) << 8,
                                 f[4] | (f[5] & 15) << 8};
        EXPECT_EQ(periods, drum == 3 ? (std::vector<int>{225, 477, 901})
                                     : (std::vector<int>{477, 901, 112}));
    }
}

TEST(ComposeVoice, PeriodSumWithVibratoOffset) {
    EngineRun t;
    t->engine.channels[0].period = 3000;
    t->engine.vibratoOffset = -7;
    ComposeVoice(*t, 0);
    EXPECT_EQ(t->engine.composer.frame[0], 0xB1);
    EXPECT_EQ(t->engine.composer.frame[1] & 0x0F, 0xB);
    t->engine.channels[1].period = 3; // a sum below 0 wraps: high byte 0xFF
    ComposeVoice(*t, 1);
    EXPECT_EQ(t->engine.composer.frame[2], 0xFC);
    EXPECT_EQ(t->engine.composer.frame[3], 0xFF);
}

TEST(ComposeVoice, VolumeRegister) {
    struct Case {
        std::int16_t volume;
        bool log;
        bool envelope;
        std::uint8_t reg;
    } cases[] = {
        {64, false, false, 15}, {60, false, false, 15},   {59, false, false, 14},
        {3, false, false, 0},   {64, true, false, 15},    {4, true, false, 3},
        {0, true, false, 0},    {1200, false, false, 15}, {1200, true, false, 15},
        {100, true, false, 15}, {-5, false, false, 0},    {40, false, true, 26},
        {-5, true, true, 16},
    };
    for (const Case& c : cases) {
        EngineRun t;
        t->settings.logVolume = c.log;
        ChannelState& ch = t->engine.channels[0];
        ch.volume = c.volume;
        ch.envelopeOn = c.envelope;
        ComposeVoice(*t, 0);
        EXPECT_EQ(t->engine.composer.frame[8], c.reg) << c.volume << " log " << c.log;
        EXPECT_EQ(ch.volume, c.volume < 0 ? 0 : c.volume);
        EXPECT_EQ(t->engine.composer.voiceIndex, 1);
    }
}

TEST(ComposeFrame, EnvelopeShapeReachesTheFrameOnlyFromTheLastVoiceChannel) {
    for (std::uint8_t channel : {2, 0}) {
        EngineRun t;
        t.Rows(0, 1);
        t->module.song.tempo = 2;
        t.Cell(0, 0, channel, RowCell{0, 0, 0, 34, 0x0A});
        auto frames = t.Replay();
        EXPECT_EQ(frames[0][13], channel == 2 ? 0x0A : 0xFF);
        EXPECT_EQ(frames[1][13], 0xFF);
    }
    EngineRun t; // with drum channel 0, tracker channel 3 is the last voice channel
    t.Rows(0, 1);
    t->module.song.tempo = 1;
    t->settings.xmDrumChannel = 0;
    t.Cell(0, 0, 3, RowCell{0, 0, 0, 34, 0x0D});
    EXPECT_EQ(t.Replay()[0][13], 0x0D);
}

TEST(ComposeFrame, EnvelopePeriodAndTimerSynthFieldsStandInEveryFrame) {
    EngineRun t;
    t.Rows(0, 4);
    t->module.song.tempo = 1;
    t.Cell(0, 1, 0, RowCell{0, 0, 0, 32, 10});
    t.Cell(0, 1, 1, RowCell{0, 0, 0, 34, 0xC1});
    t.Cell(0, 1, 2, RowCell{0, 0, 0, 25, 3});
    t.Cell(0, 2, 0, RowCell{0, 0, 0, 28, 100});
    t.Cell(0, 3, 1, RowCell{0, 0, 0, 32, 100}); // beyond the table: its last entry
    auto frames = t.Replay();
    EXPECT_EQ(frames[0][11], 240);
    EXPECT_EQ(frames[1][11], 134);
    EXPECT_EQ(frames[3][11], 0);
    for (std::size_t n = 1; n < 4; ++n) {
        EXPECT_EQ(frames[n][1] >> 4, 1);
        EXPECT_EQ(frames[n][6], 0x60);
    }
    EXPECT_EQ(frames[1][14], 0);
    EXPECT_EQ(frames[2][14], 100);
    EXPECT_EQ(frames[3][14], 100);
    for (const auto& f : frames) {
        EXPECT_EQ(f[7], 0x38);
        EXPECT_EQ(f[12], 0);
        EXPECT_EQ(f[5] >> 4, 0xF);
        EXPECT_EQ(f[6] & 0x1F, 0);
        EXPECT_EQ(f[15], 0);
    }
}

// Instruments 1 to 3 have samples in slots 1 to 3; channel 0 plays at full
// volume; the drum channel starts instrument 3 with note 49.
struct DrumSong : EngineRun {
    explicit DrumSong(RowCell drum, bool digidrums = true, std::uint8_t ymDrum = 0) {
        for (std::uint8_t i = 1; i <= 3; ++i) {
            Instrument(i, 64, i);
        }
        run->settings.useDigidrums = digidrums;
        run->settings.ymDrumChannel = ymDrum;
        Rows(0, 1);
        run->module.song.tempo = 2;
        Cell(0, 0, 0, RowCell{49, 0, 0x50, 0, 0});
        Cell(0, 0, 3, drum);
    }
};

TEST(ComposeFrame, DigidrumStartOnVoiceA) {
    DrumSong t(RowCell{49, 3, 0, 0, 0});
    // Frame 0 starts digidrum 2 (slot 3) on voice A at control value 1, count 73.
    std::vector<RegisterFrame> expected = {
        {0xE1, 0x00, 0x00, 0x10, 0x00, 0xF0, 0x00, 0x38, 0x22, 0x00, 0x00, 0xF0, 0x00, 0xFF, 0x00,
         0x49},
        {0xE1, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x38, 0x2F, 0x00, 0x00, 0xF0, 0x00, 0xFF, 0x00,
         0x49},
    };
    EXPECT_TRUE(SameFrames(t.Replay(), expected));
}

TEST(ComposeFrame, DigidrumStartOnVoiceC) {
    DrumSong t(RowCell{49, 3, 0, 0, 0}, true, 2);
    auto frames = t.Replay();
    EXPECT_EQ(frames[0][3], 0x30);
    EXPECT_EQ(frames[0][10], 2);
    EXPECT_EQ(frames[0][8], 0x2F); // voice A's volume plus the prescaler bits
    EXPECT_EQ(frames[1][3], 0x00);
}

TEST(ComposeFrame, DigidrumTranslatesThroughTheSlotMap) {
    DrumSong t(RowCell{49, 3, 0, 0, 0});
    t->module.instrumentSlotMap[3] = 1; // instrument 3 got slot 1 (an earlier one has no sample)
    EXPECT_EQ(t.Replay()[0][8], 0x20);
}

TEST(ComposeFrame, NoDigidrumFieldsWithoutAStartableDrum) {
    struct Case {
        const char* what;
        RowCell drum;
        bool digidrums;
    } cases[] = {
        {"digidrums off", {49, 3, 0, 0, 0}, false},
        {"instrument 0", {49, 0, 0, 0, 0}, true},
        {"instrument without a slot", {49, 5, 0, 0, 0}, true},
        {"instrument above 32", {49, 40, 0, 0, 0}, true},
        {"note beyond the rate table", {154, 3, 0, 0, 0}, true},
        {"no note", {0, 3, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        DrumSong t(c.drum, c.digidrums);
        auto frames = t.Replay();
        for (const auto& f : frames) {
            EXPECT_EQ(f[3], 0) << c.what;
            EXPECT_EQ(f[8], 15) << c.what; // voice A keeps its own volume
            EXPECT_EQ(f[15], 0) << c.what;
        }
    }
}

TEST(ComposeFrame, ADrumWhoseRateFindsNoTimerKeepsTheLastSetting) {
    EngineRun t;
    t.Instrument(1, 64, 1);
    t->settings.useDigidrums = true;
    t.Rows(0, 2);
    t->module.song.tempo = 1;
    t.Cell(0, 0, 3, RowCell{49, 1, 0, 0, 0});
    t.Cell(0, 1, 3, RowCell{130, 1, 0, 0, 0}); // wants more than 614,400 Hz
    auto frames = t.Replay();
    EXPECT_EQ(frames[1][3], 0x10);
    EXPECT_EQ(frames[1][8], 0x20);
    EXPECT_EQ(frames[1][15], 73);
}

} // namespace
} // namespace kovax::engine::test
