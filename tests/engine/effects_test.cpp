#include "engine_fixture.h"

#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {
namespace {

std::uint16_t PeriodA(const RegisterFrame& f) {
    return static_cast<std::uint16_t>(f[0] | (f[1] & 0x0F) << 8);
}

// Voice A's period in every frame.
std::vector<std::uint16_t> PeriodsA(const std::vector<RegisterFrame>& frames) {
    std::vector<std::uint16_t> periods;
    for (const auto& f : frames) {
        periods.push_back(PeriodA(f));
    }
    return periods;
}

// Plays `rows` on channel 0, one row each, at `tempo`.
std::vector<RegisterFrame> PlayChannel0(EngineRun& t, const std::vector<RowCell>& rows,
                                        std::uint16_t tempo) {
    t.Rows(0, static_cast<std::uint16_t>(rows.size()));
    t->module.song.tempo = tempo;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        t.Cell(0, static_cast<std::uint8_t>(r), 0, rows[r]);
    }
    return t.Replay();
}

TEST(ChannelEffects, VolumeColumnOnFirstAndLaterTicks) {
    struct Case {
        std::uint8_t v;
        std::int16_t afterFirst; // from volume 30
        std::int16_t afterLater;
    } cases[] = {
        {0x10, 0, 0},   {0x50, 64, 64}, {0x55, 30, 30}, {0x0F, 30, 30}, {0xA0, 30, 30},
        {0x85, 25, 25}, {0x93, 33, 33}, {0x65, 30, 25}, {0x73, 30, 33}, {0x60, 30, 30},
    };
    for (const Case& c : cases) {
        EngineRun t;
        ChannelState& ch = t->engine.channels[0];
        ch.volume = 30;
        RowCell cell{0, 0, c.v, 0, 0};
        ProcessFirstTick(*t, 0, cell);
        EXPECT_EQ(ch.volume, c.afterFirst) << std::hex << int{c.v};
        ProcessLaterTick(*t, 0, cell);
        EXPECT_EQ(ch.volume, c.afterLater) << std::hex << int{c.v};
    }
}

TEST(ChannelEffects, InstrumentSetsTheVolumeOfItsOwnFirstSample) {
    EngineRun t;
    // Instrument 1 has no sample; 2 and 3 fill slots 1 and 2; 4 has a sample but no slot.
    t.Instrument(2, 20, 1);
    t.Instrument(3, 40, 2);
    t.Instrument(4, 50, 0);
    t->module.song.instrumentCount = 5;
    struct Case {
        std::uint8_t instrument;
        std::int16_t volume; // from 33
    } cases[] = {{3, 40}, {2, 20}, {4, 50}, {1, 33}, {5, 33}, {0, 33}, {33, 33}, {255, 33}};
    for (const Case& c : cases) {
        ChannelState& ch = t->engine.channels[1];
        ch.volume = 33;
        ProcessFirstTick(*t, 1, RowCell{0, c.instrument, 0, 0, 0});
        EXPECT_EQ(ch.volume, c.volume) << int{c.instrument};
    }
    // A note without an instrument leaves the volume alone.
    t->engine.channels[1].volume = 7;
    ProcessFirstTick(*t, 1, RowCell{49, 0, 0, 0, 0});
    EXPECT_EQ(t->engine.channels[1].volume, 7);
}

TEST(ChannelEffects, VolumeSlidesAreUnlimitedUntilComposed) {
    {
        EngineRun t; // A12 at tempo 6: -2 then +1 on each of ticks 1 to 5
        auto frames = PlayChannel0(t, {{49, 0, 0x40, 10, 0x12}}, 6);
        EXPECT_EQ(t->engine.channels[0].volume, 43);
        EXPECT_EQ(frames[5][8], 10);
    }
    {
        EngineRun t; // AF0 from 60: 135 after the row, shown as 15
        auto frames = PlayChannel0(t, {{49, 0, 0x10 + 60, 10, 0xF0}}, 6);
        EXPECT_EQ(t->engine.channels[0].volume, 135);
        EXPECT_EQ(frames[5][8], 15);
    }
    {
        EngineRun t; // A0F from 2: -13 after tick 1, which the composer makes 0
        auto frames = PlayChannel0(t, {{49, 0, 0x12, 10, 0x0F}}, 3);
        EXPECT_EQ(frames[1][8], 0);
        EXPECT_EQ(t->engine.channels[0].volume, 0);
    }
    {
        EngineRun t; // C80: volume 128, limited only in the register
        auto frames = PlayChannel0(t, {{49, 0, 0, 12, 0x80}}, 1);
        EXPECT_EQ(t->engine.channels[0].volume, 128);
        EXPECT_EQ(frames[0][8], 15);
    }
}

TEST(ChannelEffects, PortamentosStopAtTheTableLimits) {
    {
        EngineRun t; // 1 with 30 from period 20
        ChannelState& ch = t->engine.channels[0];
        ch.period = 20;
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 1, 30});
        ProcessLaterTick(*t, 0, RowCell{0, 0, 0, 1, 30});
        EXPECT_EQ(ch.period, 0);
        ProcessLaterTick(*t, 0, RowCell{0, 0, 0, 1, 0}); // the memory carries on
        EXPECT_EQ(ch.period, 0);
    }
    for (bool alt : {false, true}) {
        EngineRun t; // 2 near the upper limit
        t->settings.useAltPitchTable = alt;
        ChannelState& ch = t->engine.channels[0];
        ch.period = 3800;
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 2, 50});
        ProcessLaterTick(*t, 0, RowCell{0, 0, 0, 2, 50});
        EXPECT_EQ(ch.period, alt ? 3822 : 3819);
    }
}

TEST(ChannelEffects, TonePortamentoMovesTowardsTheNote) {
    EngineRun t;
    auto periods = PeriodsA(PlayChannel0(t, {{49, 0, 0x50, 0, 0}, {36, 0, 0, 3, 0x40}}, 6));
    EXPECT_EQ(std::vector<std::uint16_t>(periods.begin() + 6, periods.end()),
              (std::vector<std::uint16_t>{225, 289, 353, 417, 477, 477}));
    EXPECT_EQ(t->engine.channels[0].note, 36);
}

TEST(ChannelEffects, TonePortamentoWithVolumeSlideUsesTheSlideMemory) {
    EngineRun t;
    auto periods = PeriodsA(PlayChannel0(t, {{49, 0, 0x40, 10, 0x01}, {36, 0, 0, 5, 0x20}}, 6));
    EXPECT_EQ(std::vector<std::uint16_t>(periods.begin() + 6, periods.end()),
              (std::vector<std::uint16_t>{225, 257, 289, 321, 353, 385}));
    EXPECT_EQ(t->engine.channels[0].volume, 48 - 5 - 5);
    EXPECT_EQ(t->engine.channels[0].effectMemory[3], 0x20);
    EXPECT_EQ(t->engine.channels[0].effectMemory[10], 0x01);
}

TEST(ChannelEffects, TonePortamentoWithoutATargetSlidesToZero) {
    EngineRun t;
    auto periods = PeriodsA(PlayChannel0(t, {{84, 0, 0x50, 0, 0}, {0, 0, 0, 3, 0x08}}, 4));
    EXPECT_EQ(std::vector<std::uint16_t>(periods.begin() + 4, periods.end()),
              (std::vector<std::uint16_t>{29, 21, 13, 5}));
}

TEST(ChannelEffects, VibratoMemoryKeepsNonZeroNibbles) {
    EngineRun t;
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 4, 0x46});
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 4, 0x80});
    EXPECT_EQ(t->engine.channels[0].effectMemory[4], 0x86);
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 4, 0x03});
    EXPECT_EQ(t->engine.channels[0].effectMemory[4], 0x83);
}

TEST(ChannelEffects, VibratoPositionSequence) {
    EngineRun t;
    auto frames = PlayChannel0(t, {{49, 0, 0x50, 4, 0x48}}, 10);
    // Tick 0 has no offset; positions 4..32 rise and fall, 32 reads entry 0 and
    // becomes -31, then -27 gives -7.
    EXPECT_EQ(PeriodsA(frames),
              (std::vector<std::uint16_t>{225, 231, 236, 239, 240, 239, 236, 231, 225, 218}));
    EXPECT_EQ(t->engine.channels[0].vibratoPos, -27);
}

TEST(ChannelEffects, VibratoPositionRunsOnUnlessModVibrato) {
    for (bool mod : {false, true}) {
        EngineRun t;
        t->settings.modVibrato = mod;
        auto frames = PlayChannel0(t, {{49, 0, 0x50, 4, 0x48}, {0, 0, 0, 4, 0}}, 3);
        // Row 2 starts again at position 0 only under OLDMODVIB.
        std::vector<std::uint16_t> expected =
            mod ? std::vector<std::uint16_t>{225, 231, 236, 225, 231, 236}
                : std::vector<std::uint16_t>{225, 231, 236, 225, 239, 240};
        EXPECT_EQ(PeriodsA(frames), expected) << mod;
    }
}

TEST(ChannelEffects, FineSlidesActOnTickZeroBeforeTheNote) {
    {
        EngineRun t;
        auto frames =
            PlayChannel0(t, {{49, 0, 0x50, 0, 0}, {0, 0, 0, 14, 0x13}, {0, 0, 0, 14, 0x10}}, 1);
        EXPECT_EQ(PeriodsA(frames), (std::vector<std::uint16_t>{225, 216, 207}));
    }
    {
        EngineRun t;
        auto frames = PlayChannel0(t, {{49, 0, 0x50, 0, 0}, {0, 0, 0, 14, 0x22}}, 1);
        EXPECT_EQ(PeriodsA(frames), (std::vector<std::uint16_t>{225, 231}));
    }
    {
        EngineRun t;
        auto frames = PlayChannel0(t, {{36, 0, 0x50, 14, 0x13}}, 1);
        EXPECT_EQ(PeriodsA(frames), (std::vector<std::uint16_t>{477}));
    }
    {
        EngineRun t; // EA and EB with their own memories
        ChannelState& ch = t->engine.channels[0];
        ch.volume = 10;
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 14, 0xA4});
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 14, 0xB1});
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 14, 0xA0});
        EXPECT_EQ(ch.volume, 10 + 4 - 1 + 4);
    }
}

TEST(ChannelEffects, ArpeggioWritesThePeriodOnEveryTick) {
    {
        EngineRun t;
        auto frames = PlayChannel0(t, {{40, 0, 0x50, 0, 0x37}, {}}, 6);
        EXPECT_EQ(PeriodsA(frames), (std::vector<std::uint16_t>{379, 318, 253, 379, 318, 253, 253,
                                                                253, 253, 253, 253, 253}));
    }
    {
        EngineRun t; // a channel that never had a note arpeggiates around entry 0
        auto frames = PlayChannel0(t, {{0, 0, 0x50, 0, 0x37}}, 3);
        EXPECT_EQ(PeriodsA(frames), (std::vector<std::uint16_t>{3819, 3212, 2550}));
    }
}

TEST(ChannelEffects, KeyOffGivesPeriodZeroAndKeepsTheVolume) {
    EngineRun t;
    auto frames = PlayChannel0(t, {{49, 0, 0x40, 0, 0}, {97, 0, 0, 0, 0}}, 1);
    EXPECT_EQ(PeriodA(frames[1]), 0);
    EXPECT_EQ(frames[1][8], 12);
}

TEST(ChannelEffects, ChipCommands) {
    EngineRun t;
    ChannelState& ch = t->engine.channels[0];
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 34, 0x05});
    EXPECT_EQ(t->engine.composer.frame[13], 0x05);
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 34, 0xB1});
    EXPECT_TRUE(ch.envelopeOn);
    for (std::uint8_t p : {0x10, 0xA1, 0xB2}) {
        ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 34, p});
        EXPECT_TRUE(ch.envelopeOn);
        EXPECT_EQ(t->engine.chip.timerSynthVoice, 0);
        EXPECT_EQ(t->engine.composer.frame[13], 0x05);
    }
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 34, 0xB0});
    EXPECT_FALSE(ch.envelopeOn);
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 34, 0xC2});
    EXPECT_EQ(t->engine.chip.timerSynthVoice, 2);
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 32, 10});
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 28, 100});
    ProcessFirstTick(*t, 0, RowCell{0, 0, 0, 25, 3});
    EXPECT_EQ(t->engine.chip.envelopeNote, 10);
    EXPECT_EQ(t->engine.chip.timerSynthCount, 100);
    EXPECT_EQ(t->engine.chip.timerSynthPrescaler, 3);
}

TEST(ChannelEffects, ChipCommandsInTheDrumChannelDoNothing) {
    EngineRun t;
    t.Rows(0, 3);
    t->module.song.tempo = 1;
    t.Cell(0, 0, 3, RowCell{0, 0, 0, 32, 10});
    t.Cell(0, 1, 3, RowCell{0, 0, 0, 34, 0xC1});
    t.Cell(0, 2, 3, RowCell{0, 0, 0, 28, 100});
    auto frames = t.Replay();
    for (const auto& f : frames) {
        EXPECT_EQ(f[11], 240);
        EXPECT_EQ(f[1], 0);
        EXPECT_EQ(f[14], 0);
    }
}

} // namespace
} // namespace kovax::engine::test
