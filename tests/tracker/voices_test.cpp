// The voices given to the notes that sound: by the allotment's own rules, a
// tick at a time, then through whole songs of many channels.
#include "tracker/voices.h"
#include "tracker_fixture.h"

#include <gtest/gtest.h>

namespace kovax::tracker::test {
namespace {

constexpr int kFree = VoiceAllotment::kFree;

SoundingNote Sounding(std::uint16_t channel, std::uint32_t note, std::uint8_t volume,
                      bool starts = false) {
    return SoundingNote{channel, note, volume, starts};
}

TEST(VoiceAllotment, NotesKeepTheirVoicesAndFreeVoicesTakeTheNext) {
    VoiceAllotment voices(3);
    EXPECT_EQ(voices.Allot({Sounding(5, 1, 40, true)}), (std::vector<int>{5, kFree, kFree}));
    EXPECT_EQ(voices.Allot({Sounding(2, 1, 60, true), Sounding(5, 1, 40)}),
              (std::vector<int>{5, 2, kFree}));
    // Channel 5 ends; channel 7 takes the voice it left, channel 2 stays put.
    EXPECT_EQ(voices.Allot({Sounding(2, 1, 60), Sounding(7, 1, 10, true)}),
              (std::vector<int>{7, 2, kFree}));
    EXPECT_TRUE(voices.Unvoiced().empty());
}

TEST(VoiceAllotment, TheLouderWinWhenMoreSoundThanThereAreVoices) {
    VoiceAllotment voices(2);
    // Three notes start at once: the two loudest get voices, louder first.
    EXPECT_EQ(voices.Allot(
                  {Sounding(0, 1, 20, true), Sounding(1, 1, 50, true), Sounding(2, 1, 30, true)}),
              (std::vector<int>{1, 2}));
    ASSERT_EQ(voices.Unvoiced().size(), 1u);
    EXPECT_EQ(voices.Unvoiced()[0].channel, 0);
    // Among equals the lower channel.
    VoiceAllotment even(1);
    EXPECT_EQ(even.Allot({Sounding(4, 1, 30, true), Sounding(3, 1, 30, true)}),
              (std::vector<int>{3}));
}

TEST(VoiceAllotment, AStartingNoteDisplacesTheQuietestOnlyWhenLouder) {
    VoiceAllotment voices(2);
    EXPECT_EQ(voices.Allot({Sounding(0, 1, 20, true), Sounding(1, 1, 40, true)}),
              (std::vector<int>{1, 0}));
    // Quieter than both, or as loud as the quietest: no voice.
    EXPECT_EQ(voices.Allot({Sounding(0, 1, 20), Sounding(1, 1, 40), Sounding(2, 1, 20, true)}),
              (std::vector<int>{1, 0}));
    // Louder than the quietest (channel 0): it takes its voice.
    EXPECT_EQ(voices.Allot({Sounding(0, 1, 20), Sounding(1, 1, 40), Sounding(3, 1, 21, true)}),
              (std::vector<int>{1, 3}));
    // A note that is not starting waits, however loud.
    EXPECT_EQ(voices.Allot(
                  {Sounding(0, 1, 20), Sounding(1, 1, 40), Sounding(3, 1, 21), Sounding(4, 1, 64)}),
              (std::vector<int>{1, 3}));
    // Channel 1 ends. The displaced note does not come back while it sounds,
    // even with a free voice, and channel 4's note, which waited, takes it...
    EXPECT_EQ(voices.Allot({Sounding(0, 1, 20), Sounding(3, 1, 21), Sounding(4, 1, 64)}),
              (std::vector<int>{4, 3}));
    EXPECT_EQ(voices.Allot({Sounding(0, 1, 20), Sounding(3, 1, 21)}), (std::vector<int>{kFree, 3}));
    // ...but its channel's next note does.
    EXPECT_EQ(voices.Allot({Sounding(0, 2, 20, true), Sounding(3, 1, 21)}),
              (std::vector<int>{0, 3}));
}

TEST(VoiceAllotment, AVoiceChangesOwnerOnceATick) {
    // Two loud notes start on one tick against one voice held by a quiet one:
    // the louder takes it, the other finds none (the voice is not handed on twice).
    VoiceAllotment voices(1);
    voices.Allot({Sounding(0, 1, 10, true)});
    EXPECT_EQ(
        voices.Allot({Sounding(0, 1, 10), Sounding(1, 1, 50, true), Sounding(2, 1, 60, true)}),
        (std::vector<int>{2}));
    std::vector<std::uint16_t> unvoiced;
    for (const SoundingNote& n : voices.Unvoiced()) {
        unvoiced.push_back(n.channel);
    }
    EXPECT_EQ(unvoiced, (std::vector<std::uint16_t>{0, 1}));
}

} // namespace
} // namespace kovax::tracker::test

namespace kovax::tracker::test {
namespace {

// The tone period of `note` on the 32-frame square of the fixtures.
std::uint16_t PeriodOfNote(const char* note) {
    return PeriodOf(8363.0 / 32 * std::pow(2.0, (Note(note) - Note("C-4")) / 12.0));
}

// The tone each voice sounds in a frame, 0 for a voice whose tone is off.
std::array<std::uint16_t, 3> Tones(const RegisterFrame& f) {
    std::array<std::uint16_t, 3> tones{};
    for (int v = 0; v < 3; ++v) {
        if ((f[7] & (1 << v)) == 0) {
            tones[static_cast<std::size_t>(v)] = TonePeriod(f, v);
        }
    }
    return tones;
}

// One note of a song: on `channel` from row `from` to the row before `to`
// (a key-off there ends it), at `volume`.
struct Played {
    std::uint8_t channel;
    const char* note;
    std::uint16_t from;
    std::uint16_t to;
    std::uint8_t volume = 64;
};

// A speed-1 XM of `channels` channels playing `notes`; an instrument without
// an envelope falls silent at its key-off.
XmModule SongOf(std::uint16_t channels, std::uint16_t rows, const std::vector<Played>& notes) {
    XmModule m = TrackerXm(rows, 1, channels);
    for (const Played& p : notes) {
        m.patterns[0].Set(
            p.from, p.channel,
            XmCell{Note(p.note), 1, static_cast<std::uint8_t>(0x10 + p.volume), 0, 0});
        if (p.to < rows) {
            m.patterns[0].Set(p.to, p.channel, XmCell{kXmKeyOff, 0, 0, 0, 0});
        }
    }
    return m;
}

TEST(TrackerVoices, EightChannelsOfAtMostThreeNotesSoundEveryNote) {
    const std::vector<Played> notes = {
        {0, "C-4", 0, 6},   {3, "E-4", 2, 10},  {5, "G-4", 4, 12},  {7, "B-4", 6, 14},
        {1, "D-5", 10, 16}, {6, "F-5", 12, 16}, {2, "A-3", 14, 16}, {4, "C-3", 16, 20},
    };
    const TrackerRun run = Replay(SongOf(8, 20, notes));
    ASSERT_EQ(run.frames.size(), 20u);
    std::vector<int> voiceOf(notes.size(), -1);
    for (std::size_t tick = 0; tick < run.frames.size(); ++tick) {
        SCOPED_TRACE(tick);
        const std::array<std::uint16_t, 3> tones = Tones(run.frames[tick]);
        std::vector<std::uint16_t> expected;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            if (tick < notes[k].from || tick >= notes[k].to) {
                continue;
            }
            const std::uint16_t period = PeriodOfNote(notes[k].note);
            expected.push_back(period);
            const auto at = std::find(tones.begin(), tones.end(), period);
            ASSERT_NE(at, tones.end()) << notes[k].note << " has no voice";
            const int voice = static_cast<int>(at - tones.begin());
            // A note's voice does not change while it sounds.
            EXPECT_TRUE(voiceOf[k] == -1 || voiceOf[k] == voice) << notes[k].note;
            voiceOf[k] = voice;
        }
        std::vector<std::uint16_t> sounding(tones.begin(), tones.end());
        std::erase(sounding, 0);
        std::sort(expected.begin(), expected.end());
        std::sort(sounding.begin(), sounding.end());
        EXPECT_EQ(sounding, expected); // nothing else sounds
    }
    EXPECT_TRUE(std::none_of(run.losses.begin(), run.losses.end(), [](const TrackerLoss& l) {
        return l.kind == TrackerLossKind::NoVoice;
    }));
}

TEST(TrackerVoices, FourNotesAtOnceLeaveTheQuietestUnheard) {
    // Four notes from row 0 to 10: the quietest (volume 16, channel 2) finds no voice.
    const TrackerRun run = Replay(SongOf(4, 12,
                                         {{0, "C-4", 0, 10, 64},
                                          {1, "E-4", 0, 10, 48},
                                          {2, "G-4", 0, 10, 16},
                                          {3, "B-4", 0, 10, 32}}));
    std::array<std::uint16_t, 3> first = Tones(run.frames[0]);
    std::sort(first.begin(), first.end());
    std::array<std::uint16_t, 3> loudest{PeriodOfNote("C-4"), PeriodOfNote("E-4"),
                                         PeriodOfNote("B-4")};
    std::sort(loudest.begin(), loudest.end());
    EXPECT_EQ(first, loudest);
    double unheard = 0;
    int counted = 0;
    for (const TrackerLoss& l : run.losses) {
        if (l.kind == TrackerLossKind::NoVoice) {
            EXPECT_EQ(l.channel, 2);
            unheard += l.seconds;
            counted += l.counts;
        }
    }
    EXPECT_EQ(counted, 1);                 // one note
    EXPECT_NEAR(unheard, 10 * 0.02, 1e-9); // for its ten ticks
}

TEST(TrackerVoices, ALouderNoteTakesTheQuietestVoice) {
    // Three notes hold the voices; on row 4 a louder one starts and takes the
    // voice of the quietest (G-4 at 16), which stays unheard till its end.
    const TrackerRun run = Replay(SongOf(4, 10,
                                         {{0, "C-4", 0, 10, 40},
                                          {1, "E-4", 0, 10, 48},
                                          {2, "G-4", 0, 10, 16},
                                          {3, "B-4", 4, 10, 64}}));
    const std::array<std::uint16_t, 3> before = Tones(run.frames[3]);
    const std::array<std::uint16_t, 3> after = Tones(run.frames[4]);
    const auto g = std::find(before.begin(), before.end(), PeriodOfNote("G-4"));
    ASSERT_NE(g, before.end());
    const std::size_t voice = static_cast<std::size_t>(g - before.begin());
    EXPECT_EQ(after[voice], PeriodOfNote("B-4"));
    for (std::size_t v = 0; v < 3; ++v) {
        if (v != voice) {
            EXPECT_EQ(after[v], before[v]); // the others keep their notes
        }
    }
    EXPECT_EQ(Tones(run.frames[9])[voice], PeriodOfNote("B-4")); // and G-4 does not come back
}

TEST(TrackerVoices, DrumHitsOnAnyChannelOrOnTheOneNamed) {
    // A short one-shot sample (60 frames at 8,363 Hz: 7 ms) on channels 1 and
    // 6, a tone on channel 0.
    XmModule m = TrackerXm(4, 1, 8);
    XmSample hit;
    for (int k = 0; k < 60; ++k) {
        hit.pcm8.push_back(static_cast<std::int8_t>(k % 5 * 40 - 80));
    }
    m.instruments.push_back(InstrumentOf(hit, "hit"));
    m.patterns[0].Set(0, 0, XmCell{Note("C-4"), 1, 0, 0, 0});
    m.patterns[0].Set(1, 1, XmCell{Note("C-4"), 2, 0, 0, 0});
    m.patterns[0].Set(3, 6, XmCell{Note("C-4"), 2, 0, 0, 0});
    TrackerSettings found;
    found.useDigidrums = true;
    const TrackerRun any = Replay(m, found);
    ASSERT_EQ(any.frames.size(), 4u);
    EXPECT_EQ(any.frames[1][3] >> 4, 1); // a digidrum on voice A, from channel 1
    EXPECT_EQ(any.frames[3][3] >> 4, 1); // and from channel 6
    for (const RegisterFrame& f : any.frames) {
        EXPECT_EQ(TonePeriod(f, 1), 478); // the tone on voice B, the first tone voice
        EXPECT_EQ(f[7] & 0x07, 0x05);     // and only that tone
    }
    // -ddchnxm6: only channel 6's notes are drum hits; channel 1's plays as a tone.
    TrackerSettings named = found;
    named.drumChannel = 6;
    const TrackerRun one = Replay(m, named);
    EXPECT_EQ(one.frames[1][3] >> 4, 0);
    EXPECT_EQ(one.frames[3][3] >> 4, 1);
    EXPECT_EQ(one.frames[1][7] & 0x07, 0x01); // voices B and C: the tone and the hit
}

} // namespace
} // namespace kovax::tracker::test
