// The tracker replay, modules in and frames out: pitch from the playback rate
// and the sample's cycle, volume from the final volume, time from the ticks'
// real lengths, the end where the song goes round. Every expected value is
// worked out from the formats' definitions.
#include "tracker_fixture.h"

#include <functional>

namespace kovax::tracker::test {
namespace {

constexpr std::uint8_t kToneOffAll = 0x3F;

// 8,363 Hz over a 32-frame cycle: the C-4 of an XM with relative note 0.
constexpr double kC4 = 8363.0 / 32;

TEST(TrackerPitch, TheSampleRateOverTheCycleGivesTheTonePeriod) {
    struct Case {
        const char* what;
        std::function<void(XmModule&)> song;
        std::uint16_t period;
    } cases[] = {
        {"C-4 on a 32-frame square loop: 8,363 / 32 = 261.3 Hz", [](XmModule&) {}, 478},
        {"relative note +12: an octave up",
         [](XmModule& m) { m.instruments[0].samples[0].relativeNote = 12; }, 239},
        {"relative note -12: an octave down",
         [](XmModule& m) { m.instruments[0].samples[0].relativeNote = -12; }, 957},
        {"a 64-frame loop sounds an octave lower",
         [](XmModule& m) { m.instruments[0] = InstrumentOf(LoopedSample(Square(64))); }, 957},
        {"a loop of four cycles sounds the cycle",
         [](XmModule& m) { m.instruments[0] = InstrumentOf(LoopedSample(Square(32, 4))); }, 478},
        {"finetune +64 is half a semitone up: 261.3 x 2^(1/24) = 269.0 Hz",
         [](XmModule& m) { m.instruments[0].samples[0].finetune = 64; }, 465},
        {"D-4: two semitones up, 293.3 Hz",
         [](XmModule& m) { m.patterns[0].At(0, 0).note = Note("D-4"); }, 426},
        {"the Amiga frequency table plays C-4 alike", [](XmModule& m) { m.flags = 0; }, 478},
        {"the Amiga frequency table plays D-4 alike",
         [](XmModule& m) {
             m.flags = 0;
             m.patterns[0].At(0, 0).note = Note("D-4");
         },
         426},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = TrackerXm(4);
        m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
        c.song(m);
        const TrackerRun run = Replay(m);
        ASSERT_EQ(run.frames.size(), 24u);
        for (const RegisterFrame& f : run.frames) {
            EXPECT_EQ(TonePeriod(f, 0), c.period);
            EXPECT_EQ(f[7], 0x3E); // voice A's tone on, noise off
            EXPECT_EQ(f[8], 15);   // the sample's full volume
        }
    }
}

TEST(TrackerPitch, OctaveMovesBringATonePastTheChipsRangeBack) {
    // A 1,024-frame loop at C-0, four octaves below C-4's 8,363 Hz, sounds
    // 8,363 / 16 / 1,024 = 0.51 Hz: 244,882 periods, moved up 6 octaves to 3,826.
    XmModule m = TrackerXm(1, 1);
    m.instruments[0] = InstrumentOf(LoopedSample(Square(1024)));
    m.patterns[0].Set(0, 0, XmCell{Note("C-0"), 1, 0, 0, 0});
    const TrackerRun run = Replay(m);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(TonePeriod(run.frames[0], 0), PeriodOf(8363.0 / 16 / 1024 * 64));
    ASSERT_EQ(run.losses.size(), 1u);
    EXPECT_EQ(run.losses[0].kind, TrackerLossKind::OctaveMoved);
    EXPECT_EQ(run.losses[0].detail, 6);
}

TEST(TrackerPitch, ArpeggioStepsTickByTick) {
    // 037 on C-4. FastTracker II picks the step of tick t by (speed - t) mod 3
    // (its tick counter runs down): 0 the note, 1 the first offset (3
    // semitones), 2 the second (7). At speed 3: C-4, +7, +3; at speed 4:
    // C-4, C-4, +7, +3.
    struct Case {
        std::uint16_t speed;
        std::vector<int> semitones;
    } cases[] = {{3, {0, 7, 3}}, {4, {0, 0, 7, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        XmModule m = TrackerXm(1, c.speed);
        m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0x37});
        const TrackerRun run = Replay(m);
        ASSERT_EQ(run.frames.size(), c.semitones.size());
        for (std::size_t t = 0; t < c.semitones.size(); ++t) {
            EXPECT_EQ(TonePeriod(run.frames[t], 0),
                      PeriodOf(kC4 * std::pow(2.0, c.semitones[t] / 12.0)))
                << "tick " << t;
        }
    }
}

TEST(TrackerPitch, PortamentoSlidesTheLinearPeriod) {
    // 1 08 at speed 4 on a linear-frequency XM: from tick 1 on, each tick takes
    // 4 x 8 from the linear period, whose semitone is 64 units: half a
    // semitone up per tick; tick 0 plays the note itself.
    XmModule m = TrackerXm(1, 4);
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 1, 0x08});
    const TrackerRun run = Replay(m);
    ASSERT_EQ(run.frames.size(), 4u);
    for (int tick = 0; tick < 4; ++tick) {
        EXPECT_EQ(TonePeriod(run.frames[static_cast<std::size_t>(tick)], 0),
                  PeriodOf(kC4 * std::pow(2.0, tick * 32.0 / 64 / 12)))
            << "tick " << tick;
    }
}

TEST(TrackerVolume, TheChipVolumeFollowsTheCurve) {
    struct Volume {
        std::uint8_t volume;
        std::uint8_t chip;
    } volumes[] = {
        {64, 15}, {45, 14},                         // 15 + 2 log2(45/64) = 13.98
        {32, 13}, {16, 11}, {8, 9}, {2, 5}, {1, 3}, // 15 - 12
    };
    for (const Volume& v : volumes) {
        SCOPED_TRACE(int{v.volume});
        XmModule m = TrackerXm(1, 1);
        m.patterns[0].Set(0, 0,
                          XmCell{Note("C-4"), 1, static_cast<std::uint8_t>(0x10 + v.volume), 0, 0});
        const TrackerRun run = Replay(m);
        ASSERT_EQ(run.frames.size(), 1u);
        EXPECT_EQ(run.frames[0][8], v.chip);
        EXPECT_EQ(run.frames[0][7], 0x3E);
    }
    // Volume 0: the voice is silent and its tone off.
    XmModule m = TrackerXm(1, 1);
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0x10, 0, 0});
    const TrackerRun silent = Replay(m);
    ASSERT_EQ(silent.frames.size(), 1u);
    EXPECT_EQ(silent.frames[0][8], 0);
    EXPECT_EQ(silent.frames[0][7], kToneOffAll);
}

} // namespace
} // namespace kovax::tracker::test

namespace kovax::tracker::test {
namespace {

// The chip volume of each frame's voice A.
std::vector<int> VoiceAVolumes(const TrackerRun& run) {
    std::vector<int> volumes;
    for (const RegisterFrame& f : run.frames) {
        volumes.push_back(f[8]);
    }
    return volumes;
}

// A speed-1 XM of `rows` ticks whose instrument has the volume envelope `envelope`.
XmModule EnvelopeSong(std::uint16_t rows, const XmEnvelope& envelope, std::uint16_t fadeout = 0) {
    XmModule m = TrackerXm(rows, 1);
    m.instruments[0].volumeEnvelope = envelope;
    m.instruments[0].fadeout = fadeout;
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    return m;
}

TEST(TrackerVolume, TheVolumeEnvelopeTickByTick) {
    // Points (0, 64), (4, 32), (8, 0), interpolated a tick at a time: 64, 56,
    // 48, 40, 32, 24, 16, 8, 0, and 0 after the last point.
    XmEnvelope envelope;
    envelope.points = {{0, 64}, {4, 32}, {8, 0}};
    envelope.type = kXmEnvelopeOn;
    const TrackerRun run = Replay(EnvelopeSong(11, envelope));
    // 15 + 2 log2(v / 64) for each, and 0 for 0.
    EXPECT_EQ(VoiceAVolumes(run), (std::vector<int>{15, 15, 14, 14, 13, 12, 11, 9, 0, 0, 0}));
    EXPECT_EQ(run.frames[8][7], kToneOffAll); // silent: the tone off
}

// Where the release after a key-off on tick `keyOff` begins: FastTracker II
// releases on the key-off tick itself, the tracker library one tick later;
// either is the tracker's. The volumes from there on must be `release`.
void ExpectRelease(const std::vector<int>& volumes, std::size_t keyOff, int held,
                   const std::vector<int>& release) {
    ASSERT_LE(keyOff + 1 + release.size(), volumes.size());
    const auto from = [&](std::size_t start) {
        return std::vector<int>(volumes.begin() + static_cast<std::ptrdiff_t>(start),
                                volumes.begin() +
                                    static_cast<std::ptrdiff_t>(start + release.size()));
    };
    if (from(keyOff) == release) {
        return;
    }
    EXPECT_EQ(volumes[keyOff], held) << "the key-off tick, released one tick late";
    EXPECT_EQ(from(keyOff + 1), release);
}

TEST(TrackerVolume, TheEnvelopeHoldsItsSustainPointUntilKeyOff) {
    // Points (0, 64), (2, 32), (6, 0), sustain at point 1: 64, 48, then 32
    // while the key is held; key-off on tick 6 lets it go on towards 0.
    XmEnvelope envelope;
    envelope.points = {{0, 64}, {2, 32}, {6, 0}};
    envelope.sustainPoint = 1;
    envelope.type = kXmEnvelopeOn | kXmEnvelopeSustain;
    XmModule m = EnvelopeSong(14, envelope);
    m.patterns[0].Set(6, 0, XmCell{kXmKeyOff, 0, 0, 0, 0});
    const std::vector<int> volumes = VoiceAVolumes(Replay(m));
    ASSERT_EQ(volumes.size(), 14u);
    EXPECT_EQ(std::vector<int>(volumes.begin(), volumes.begin() + 6),
              (std::vector<int>{15, 14, 13, 13, 13, 13}));
    // After the release: 24, 16, 8, 0 (the envelope from its sustain point on).
    ExpectRelease(volumes, 6, 13, {12, 11, 9, 0, 0});
}

TEST(TrackerVolume, FadeoutAfterKeyOff) {
    // A flat envelope held at point 0; key-off on tick 2; fadeout 4096 takes
    // an eighth of the full 32,768 each tick: 56, 48, ..., 8, 0.
    XmEnvelope envelope;
    envelope.points = {{0, 64}, {10, 64}};
    envelope.sustainPoint = 0;
    envelope.type = kXmEnvelopeOn | kXmEnvelopeSustain;
    XmModule m = EnvelopeSong(13, envelope, 4096);
    m.patterns[0].Set(2, 0, XmCell{kXmKeyOff, 0, 0, 0, 0});
    const std::vector<int> volumes = VoiceAVolumes(Replay(m));
    EXPECT_EQ(volumes[0], 15);
    EXPECT_EQ(volumes[1], 15);
    // 56 (14.6), 48, 40, 32, 24, 16, 8 (9), 0.
    ExpectRelease(volumes, 2, 15, {15, 14, 14, 13, 12, 11, 9, 0});
}

} // namespace
} // namespace kovax::tracker::test

namespace kovax::tracker::test {
namespace {

// The tone period of C-3 + `semitones` on the 32-frame square.
std::uint16_t NotePeriod(int semitones) {
    return PeriodOf(kC4 / 2 * std::pow(2.0, semitones / 12.0));
}

// A speed-1 XM whose row r plays C-3 + r semitones on channel 0, in every pattern.
XmModule RisingNotes(std::uint16_t rows, std::size_t patterns = 1) {
    XmModule m = TrackerXm(rows, 1);
    m.patterns.assign(patterns, EmptyPattern(rows));
    for (XmPattern& p : m.patterns) {
        for (std::uint16_t r = 0; r < rows; ++r) {
            p.Set(r, 0, XmCell{static_cast<std::uint8_t>(Note("C-3") + r), 1, 0, 0, 0});
        }
    }
    m.orders.clear();
    for (std::size_t k = 0; k < patterns; ++k) {
        m.orders.push_back(static_cast<std::uint8_t>(k));
    }
    return m;
}

// The row each frame shows, read back from voice A's period.
std::vector<int> RowsShown(const TrackerRun& run, std::uint16_t rows) {
    std::vector<int> shown;
    for (const RegisterFrame& f : run.frames) {
        int row = -1;
        for (int r = 0; r < rows; ++r) {
            if (TonePeriod(f, 0) == NotePeriod(r)) {
                row = r;
            }
        }
        shown.push_back(row);
    }
    return shown;
}

TEST(TrackerTime, FramesShowTheTickSoundingAtTheirTime) {
    // Rows 0 to 3 at 125 BPM last a frame each at 50 Hz; F96 on row 4 sets
    // 150 BPM: ticks of 2.5 / 150 s = 5/6 frame, tick k of them beginning at
    // frame 4 + 5k/6. Frame n shows row 4 + floor((n - 4) x 6/5): rows 9 and 15
    // fall between two frames and are not heard. 4 + 12 x 5/6 = 14 frames.
    XmModule m = RisingNotes(16);
    m.patterns[0].Set(4, 1, XmCell{0, 0, 0, 15, 0x96});
    const TrackerRun run = Replay(m);
    EXPECT_EQ(RowsShown(run, 16),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}));
    EXPECT_EQ(run.result.replay.frameCount, 14);
    EXPECT_EQ(run.result.replay.frameRate, 50);
    int shortTicks = 0;
    for (const TrackerLoss& loss : run.losses) {
        shortTicks += loss.kind == TrackerLossKind::ShortTick;
    }
    EXPECT_EQ(shortTicks, 2);
}

TEST(TrackerTime, AHigherRateShowsEachTickOnMoreFrames) {
    // At 125 BPM a tick lasts 1/50 s: 3 frames at 150 Hz, and the digidrum
    // started on the tick goes out with its first frame only (on voice C, so
    // that the tone takes voice A).
    XmModule m = RisingNotes(2);
    XmInstrument drum;
    drum.name = "drum";
    XmSample hit;
    hit.pcm8 = {0, 100, -100, 50, -50, 0};
    drum.samples = {hit};
    m.instruments.push_back(drum);
    m.patterns[0].Set(0, 3, XmCell{Note("C-4"), 2, 0, 0, 0});
    TrackerSettings settings;
    settings.frameRate = 150;
    settings.useDigidrums = true;
    settings.ymDrumChannel = 2;
    const TrackerRun run = Replay(m, settings);
    EXPECT_EQ(RowsShown(run, 2), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    ASSERT_EQ(run.frames.size(), 6u);
    EXPECT_EQ(run.frames[0][3] >> 4, 3); // the digidrum on voice C
    for (std::size_t n = 1; n < run.frames.size(); ++n) {
        EXPECT_EQ(run.frames[n][3] >> 4, 0) << "frame " << n;
    }
    EXPECT_EQ(run.result.replay.frameRate, 150);
}

TEST(TrackerTime, TheSongEndsWhereItGoesRound) {
    struct Case {
        const char* what;
        std::function<void(XmModule&)> song;
        std::vector<int> rows;   // the row each frame shows
        std::uint32_t loopFrame; // the first frame of where it goes back to
    } cases[] = {
        {"the end of the order list goes back to position 0",
         [](XmModule&) {},
         {0, 1, 2, 3, 0, 1, 2, 3},
         0},
        {"a restart position", [](XmModule& m) { m.restart = 1; }, {0, 1, 2, 3, 0, 1, 2, 3}, 4},
        {"a jump back: B01 on row 1 of position 2",
         [](XmModule& m) {
             m.patterns.push_back(m.patterns[0]);
             m.orders.push_back(2);
             m.patterns[2].At(1, 1) = XmCell{0, 0, 0, 11, 0x01};
         },
         {0, 1, 2, 3, 0, 1, 2, 3, 0, 1},
         4},
        {"a jump to its own position",
         [](XmModule& m) {
             m.patterns[1].At(3, 1) = XmCell{0, 0, 0, 11, 0x01};
         },
         {0, 1, 2, 3, 0, 1, 2, 3},
         4},
        {"a pattern break to row 2",
         [](XmModule& m) {
             m.patterns[0].At(1, 1) = XmCell{0, 0, 0, 13, 0x02};
         },
         {0, 1, 2, 3},
         0},
        // FastTracker II then begins the next pattern at the loop's start row.
        {"a pattern loop: E60 on row 1, E62 on row 3 play rows 1 to 3 three times",
         [](XmModule& m) {
             m.patterns[0].At(1, 1) = XmCell{0, 0, 0, 14, 0x60};
             m.patterns[0].At(3, 1) = XmCell{0, 0, 0, 14, 0x62};
         },
         {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3},
         0},
        {"F00 stops the song where its row would begin",
         [](XmModule& m) {
             m.patterns[1].At(2, 1) = XmCell{0, 0, 0, 15, 0x00};
         },
         {0, 1, 2, 3, 0, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = RisingNotes(4, 2);
        c.song(m);
        const TrackerRun run = Replay(m);
        EXPECT_EQ(RowsShown(run, 4), c.rows);
        EXPECT_EQ(run.result.replay.frameCount, static_cast<std::int32_t>(c.rows.size()));
        EXPECT_EQ(run.result.replay.loopFrame, c.loopFrame);
    }
}

} // namespace
} // namespace kovax::tracker::test

namespace kovax::tracker::test {
namespace {

TEST(TrackerFormats, EachFormatPlaysItsReferenceRate) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> module;
        std::uint16_t period;
        std::size_t frames;
    } cases[] = {
        // The Amiga's PAL clock, 3,546,895 Hz over period 428: 8,287 Hz, / 32.
        {"a ProTracker MOD's C-2", BuildMod(TrackerMod()), PeriodOf(3546895.0 / 428 / 32), 64 * 6},
        // FastTracker II plays its MODs of other channel counts at 8,363 Hz.
        {"a FastTracker 6CHN MOD's C-2", BuildMod(TrackerMod(6)), 478, 64 * 6},
        {"an S3M's C-4 at C2Spd 8,363", BuildS3m(TrackerS3m()), 478, 64 * 6},
        {"an S3M's C-4 at C2Spd 16,726", BuildS3m(TrackerS3m(16726)), 239, 64 * 6},
        {"an IT's C-5 at C5Speed 8,363", BuildIt(TrackerIt()), 478, 32 * 6},
        {"an IT's C-5 at C5Speed 11,025", BuildIt(TrackerIt(11025)), PeriodOf(11025.0 / 32),
         32 * 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackerRun run = Replay(c.module);
        ASSERT_EQ(run.frames.size(), c.frames);
        EXPECT_EQ(TonePeriod(run.frames[0], 0), c.period);
        EXPECT_EQ(TonePeriod(run.frames[c.frames - 1], 0), c.period);
        EXPECT_EQ(run.frames[0][7], 0x3E);
    }
}

// A one-shot drum sample of `length` frames.
XmInstrument Drum(std::size_t length, std::string name) {
    XmSample hit;
    for (std::size_t k = 0; k < length; ++k) {
        hit.pcm8.push_back(static_cast<std::int8_t>(k % 7 * 30 - 90));
    }
    return InstrumentOf(hit, std::move(name));
}

TEST(TrackerDrums, DigidrumsStartAtTheSamplesRateInSlotsOfFirstUse) {
    // Channel 3 plays instrument 3, then 2, then 3 again, at C-4 (8,363 Hz)
    // and C-5 (16,726 Hz). The timer: 2,457,600 / 4 / count, the largest
    // count whose rate is not below the sample's: 73 for 8,363 Hz (8,416),
    // 36 for 16,726 Hz (17,067).
    XmModule m = TrackerXm(3, 1);
    m.instruments.push_back(Drum(100, "snare"));
    m.instruments.push_back(Drum(60, "kick"));
    m.patterns[0].Set(0, 3, XmCell{Note("C-4"), 3, 0, 0, 0});
    m.patterns[0].Set(1, 3, XmCell{Note("C-5"), 2, 0, 0, 0});
    m.patterns[0].Set(2, 3, XmCell{Note("C-4"), 3, 0, 0, 0});
    TrackerSettings settings;
    settings.useDigidrums = true;
    settings.ymDrumChannel = 1; // voice B
    const TrackerRun run = Replay(m, settings);
    ASSERT_EQ(run.frames.size(), 3u);
    const DigidrumSlots& drums = run.result.drums;
    EXPECT_EQ(drums.nextFreeSlot, 3);      // two slots
    EXPECT_EQ(drums.slots[1].length, 60);  // the kick, used first
    EXPECT_EQ(drums.slots[2].length, 100); // the snare
    struct Start {
        std::uint8_t slot;
        std::uint8_t count;
    } starts[] = {{1, 73}, {2, 36}, {1, 73}};
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run.frames[n][3] >> 4, 2);                  // voice B
        EXPECT_EQ(run.frames[n][9] & 31, starts[n].slot - 1); // the digidrum number
        EXPECT_EQ(run.frames[n][8] >> 5, 1);                  // timer control 1: divisor 4
        EXPECT_EQ(run.frames[n][15], starts[n].count);
    }
}

TEST(TrackerDrums, SamplesBeyondTheSlotsPlayNoDrum) {
    // Sixteen different drum samples: the sixteenth finds no slot.
    XmModule m = TrackerXm(16, 1);
    for (int k = 0; k < 16; ++k) {
        m.instruments.push_back(Drum(10 + static_cast<std::size_t>(k), "d" + std::to_string(k)));
        m.patterns[0].Set(static_cast<std::size_t>(k), 3,
                          XmCell{Note("C-4"), static_cast<std::uint8_t>(k + 2), 0, 0, 0});
    }
    TrackerSettings settings;
    settings.useDigidrums = true;
    const TrackerRun run = Replay(m, settings);
    EXPECT_EQ(run.result.drums.nextFreeSlot, 16);
    EXPECT_EQ(run.frames[14][3] >> 4, 1);
    EXPECT_EQ(run.frames[15][3] >> 4, 0); // no slot, no start
    ASSERT_EQ(run.losses.size(), 1u);
    EXPECT_EQ(run.losses[0].kind, TrackerLossKind::DrumBeyondSlots);
    EXPECT_EQ(run.losses[0].place.row, 15);
}

} // namespace
} // namespace kovax::tracker::test
