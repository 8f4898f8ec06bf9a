// Our YM files played by a real YM player (ym2wav, from Debian's stymulator).
#include "kovax_runner.h"
#include "wav.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kovax::test {
namespace {

// Two 64-row positions at tempo 6 (768 frames): a melody with vibrato and
// slides on channels 0 to 2, and drum notes in channel 3 from two drum samples.
XmModule PlayerSong(std::uint16_t bpm) {
    XmModule m;
    m.name = "Player check";
    m.bpm = bpm;
    m.orders = {0, 1};
    m.restart = 1;
    // Both patterns come out the same, since nothing in the loop body depends on `p`.
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = EmptyPattern(64);
        for (std::size_t row = 0; row < 64; row += 4) {
            // The note rises by one every fourth row, from 37 on row 0 to 52 on row 60.
            pattern.Set(row, 0, XmCell{static_cast<std::uint8_t>(37 + row / 4), 3, 0, 4, 0x34});
            pattern.Set(row, 1,
                        XmCell{static_cast<std::uint8_t>(25 + (row / 8) % 5), 3, 0x40, 10, 0x01});
            // Instrument 1 falls on rows 0, 8, 16 and so on, instrument 2 on rows 4, 12, 20.
            pattern.Set(row, 3,
                        XmCell{49, static_cast<std::uint8_t>(row % 8 == 0 ? 1 : 2), 0, 0, 0});
        }
        pattern.Set(0, 2, XmCell{61, 3, 0, 0, 0x47});
        m.patterns.push_back(pattern);
    }
    auto drum = [](const std::string& name, int period) {
        XmInstrument inst;
        inst.name = name;
        XmSample s;
        for (int i = 0; i < 3000; ++i) {
            // Falls in a straight line from 127 at the first sample to 1 at the last (2999 * 127 /
            // 3000 = 126). The sign flips every `period` samples, so a full cycle takes 80 samples
            // for 40 and 6 for 3.
            const int envelope = 127 - i * 127 / 3000;
            s.pcm8.push_back(
                static_cast<std::int8_t>((i / period) % 2 == 0 ? envelope : -envelope));
        }
        inst.samples.push_back(s);
        return inst;
    };
    // Cells number the instruments from 1 in this order, so the two drums must stay ahead of the
    // tone, which the melody plays as 3. The digidrum test also relies on the order and on the
    // 3000-sample lengths.
    m.instruments.push_back(drum("kick", 40));
    m.instruments.push_back(drum("snare", 3));
    XmInstrument tone;
    tone.name = "tone";
    XmSample s;
    s.pcm8 = {0, 64, 0, -64};
    s.volume = 56;
    tone.samples.push_back(s);
    m.instruments.push_back(tone);
    return m;
}

struct Played {
    std::vector<std::uint8_t> ym;
    WavInfo wav;
    std::vector<std::uint8_t> wavBytes;
};

// Converts the song with `switches` and plays the file with ym2wav.
Played ConvertAndPlay(const XmModule& song, const std::vector<std::string>& switches) {
    Played played;
    Kovax k;
    k.WithoutArchiver();
    k.WriteModule("song.xm", song);
    std::vector<std::string> args{"song.xm", "song.ym", "-nopack"};
    args.insert(args.end(), switches.begin(), switches.end());
    CommandResult r = k.Run(args);
    // EXPECT rather than ASSERT throughout: a fatal assertion returns without a value, which a
    // function returning Played cannot do.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    played.ym = k.Read("song.ym");
    Command play;
    play.argv = {FindTool("ym2wav"), k.Path("song.ym"), k.Path("song.wav")};
    CommandResult p = RunCommand(play);
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    EXPECT_EQ(p.out.find("Unknow YM format"), std::string::npos) << p.out;
    // With no output file the bytes stay empty, which ReadWav turns into nullopt, so the check
    // below reports it together with the player's output.
    played.wavBytes = k.Exists("song.wav") ? k.Read("song.wav") : std::vector<std::uint8_t>{};
    auto wav = ReadWav(played.wavBytes);
    EXPECT_TRUE(wav.has_value()) << "ym2wav wrote no WAV file: " << p.out;
    if (wav) {
        played.wav = *wav;
    }
    return played;
}

// The player renders in blocks of 1,024 samples; allow one block and one frame.
void ExpectDuration(const WavInfo& wav, double seconds, double frameRate) {
    // At 44100 Hz and 50 frames a second this allows 0.023 + 0.020 = 0.043 s either way.
    const double slack = 1024.0 / wav.sampleRate + 1.0 / frameRate;
    EXPECT_NEAR(wav.Seconds(), seconds, slack);
}

// A skip in SetUp keeps the test body from running, so the tests need no check for the tool
// themselves.
class YmPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ym2wav")) {
            GTEST_SKIP() << "ym2wav (Debian package stymulator) is not installed";
        }
    }
};

TEST_F(YmPlayer, PlaysYm5ForFramesOverFrameRateSeconds) {
    for (std::uint16_t bpm : {125, 150}) {
        Played p = ConvertAndPlay(PlayerSong(bpm), {});
        // The division is in integers but exact for both values: 125 gives 50 Hz and 15.36 s, 150
        // gives 60 Hz and 12.8 s. A BPM that is no multiple of 5 would be cut down here.
        const double rate = bpm * 2 / 5;
        EXPECT_EQ(p.ym[26] << 8 | p.ym[27], static_cast<int>(rate));
        ExpectDuration(p.wav, 768 / rate, rate);
    }
}

TEST_F(YmPlayer, PlaysYm3bAtFiftyHertz) {
    // 150 BPM would give 60 Hz in YM5; here the same 768 frames must last 15.36 s instead of 12.8
    // s.
    Played p = ConvertAndPlay(PlayerSong(150), {"-ym3b"});
    ASSERT_EQ(p.ym.size(), 4u + 14 * 768 + 4);
    ExpectDuration(p.wav, 768 / 50.0, 50.0);
}

TEST_F(YmPlayer, DigidrumsAreCarriedInSlotOrderAndHeard) {
    Played drums = ConvertAndPlay(PlayerSong(125), {"-ddchnxm3"});
    Played silent = ConvertAndPlay(PlayerSong(125), {"-nodigi"});
    // Header: three digidrums; the block holds the slots in order: 3000, 3000, 4 bytes.
    EXPECT_EQ(drums.ym[20] << 8 | drums.ym[21], 3);
    // Each drum is a 4-byte big-endian length followed by its data. The first length is at byte
    // 34, and 0x0BB8 is 3000.
    EXPECT_EQ(std::vector<std::uint8_t>(drums.ym.begin() + 34, drums.ym.begin() + 38),
              (std::vector<std::uint8_t>{0, 0, 0x0B, 0xB8}));
    EXPECT_EQ(std::vector<std::uint8_t>(drums.ym.begin() + 38 + 3000, drums.ym.begin() + 42 + 3000),
              (std::vector<std::uint8_t>{0, 0, 0x0B, 0xB8}));
    // The third length starts at 38 + 3000 + 4 + 3000 = 6042; this is its lowest byte, and 4 is
    // the size of the tone's sample.
    EXPECT_EQ(drums.ym[38 + 3000 + 4 + 3000 + 3], 4);
    EXPECT_EQ(silent.ym[20] << 8 | silent.ym[21], 0);
    ExpectDuration(drums.wav, 768 / 50.0, 50.0);
    // Equal sizes come first, so that the difference found next lies in the sound and not in the
    // length.
    ASSERT_EQ(drums.wav.dataBytes, silent.wav.dataBytes);
    EXPECT_NE(drums.wavBytes, silent.wavBytes); // the drums are heard
}

} // namespace
} // namespace kovax::test
