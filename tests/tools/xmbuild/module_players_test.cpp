// The builders' modules as two outside players read them: libxmp loads each
// module from memory and its module record must hold what the description said;
// openmpt123 --info (skipped where it is not installed) and libxmp must give the
// duration worked out by hand from rows, ticks per row and tempo.
//
// libxmp's own conventions, which the expected values follow:
// - Event notes count from 1 (C-0 of its scale) and note 61 plays a sample at
//   its own rate: XM C-4, MOD C-2 (period 428), S3M C-4 and IT C-5 all load as 61.
// - An event's volume is the cell's volume + 1 (0 means none).
// - Its instruments and samples count from 0.
#include "support/run_command.h"
#include "xmbuild/it_builder.h"
#include "xmbuild/mod_builder.h"
#include "xmbuild/s3m_builder.h"
#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <xmp.h>

#include <gtest/gtest.h>

namespace kovax::xmbuild {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMiddleNote = 61; // libxmp's note at a sample's own rate

// A module loaded by libxmp from memory; the context goes with the object.
class Loaded {
public:
    explicit Loaded(const Bytes& bytes) : context_(xmp_create_context()) {
        result_ =
            xmp_load_module_from_memory(context_, bytes.data(), static_cast<long>(bytes.size()));
        if (result_ == 0) {
            xmp_get_module_info(context_, &info_);
        }
    }
    ~Loaded() {
        if (result_ == 0) {
            xmp_release_module(context_);
        }
        xmp_free_context(context_);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    int Result() const { return result_; }
    const xmp_module& Module() const { return *info_.mod; }
    // libxmp's estimate of the song's length, milliseconds.
    int DurationMs() const { return info_.seq_data[0].duration; }
    const xmp_event& Event(int pattern, int channel, int row) const {
        const xmp_module& m = Module();
        return m.xxt[m.xxp[pattern]->index[channel]]->event[row];
    }

private:
    xmp_context context_;    // the player context
    int result_ = -1;        // what loading returned, 0 on success
    xmp_module_info info_{}; // the loaded module, valid when result_ is 0
};

// The duration openmpt123 --info gives the module, in milliseconds; nullopt
// when openmpt123 is not installed.
std::optional<int> OpenmptDurationMs(const Bytes& bytes, const std::string& fileName) {
    const std::string player = test::FindTool("openmpt123");
    if (player.empty()) {
        return std::nullopt;
    }
    test::TempDir dir;
    test::WriteBytes(dir / fileName, bytes);
    test::Command command;
    command.argv = {player, "--info", dir / fileName};
    const test::CommandResult run = test::RunCommand(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string label = "Duration...: ";
    const std::size_t at = run.out.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no duration in:\n" << run.out;
        return -1;
    }
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
    if (std::sscanf(run.out.c_str() + at + label.size(), "%d:%d.%d", &minutes, &seconds,
                    &milliseconds) != 3) {
        ADD_FAILURE() << "unreadable duration in:\n" << run.out;
        return -1;
    }
    return (minutes * 60 + seconds) * 1000 + milliseconds;
}

// Both players must time the module at `expectedMs`. openmpt123 adds up the
// ticks in floating point and prints the sum cut to whole milliseconds, so it
// may come out 1 ms short (2399 for 2.4 s of 1/60 s ticks).
void ExpectDuration(const Bytes& bytes, const std::string& fileName, int expectedMs) {
    const Loaded loaded(bytes);
    ASSERT_EQ(loaded.Result(), 0);
    EXPECT_EQ(loaded.DurationMs(), expectedMs) << "libxmp";
    const std::optional<int> openmpt = OpenmptDurationMs(bytes, fileName);
    if (!openmpt) {
        std::printf("openmpt123 is not installed: its durations are not checked\n");
        return;
    }
    EXPECT_LE(*openmpt, expectedMs) << "openmpt123";
    EXPECT_GE(*openmpt, expectedMs - 1) << "openmpt123";
}

// The first `count` values of a loaded sample (all of them by default).
template <typename T>
std::vector<T> SampleValues(const xmp_sample& sample, std::optional<int> count = std::nullopt) {
    const auto* data = reinterpret_cast<const T*>(sample.data);
    return std::vector<T>(data, data + count.value_or(sample.len));
}

template <typename T>
std::vector<T> Prefix(const std::vector<T>& values, std::size_t count) {
    return std::vector<T>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---------------------------------------------------------------------------- XM

XmModule EnvelopeXm() {
    XmModule module;
    module.idText = kXmIdFastTracker;
    module.name = "xm envelopes";
    module.trackerName = "FastTracker v2.00";
    module.channels = 2;
    module.tempo = 3;
    module.bpm = 150;
    module.orders = {0, 1};
    XmPattern first = EmptyPattern(16, 2);
    first.Set(0, 0, XmCell{Note("C-4"), 1, 0x50, 0, 0});
    first.Set(0, 1, XmCell{Note("B-7"), 1, 0, 0, 0});
    first.Set(15, 0, XmCell{kXmKeyOff, 0, 0, 0, 0});
    module.patterns = {first, EmptyPattern(32, 2)};

    XmSample square;
    square.pcm8.assign(16, 100);
    square.pcm8.resize(32, -100);
    square.type = kXmForwardLoop;
    square.loopLength = 32;
    square.volume = 48;
    square.finetune = -16;
    square.relativeNote = 12;
    XmSample wide;
    wide.type = kXmSample16Bit | kXmForwardLoop;
    wide.pcm16 = {0, 1000, -1000, 32767, -32768, 5, 6, 7};
    wide.loopStart = 4;  // bytes: sample 2
    wide.loopLength = 8; // bytes: 4 samples
    XmInstrument instrument;
    instrument.name = "enveloped";
    instrument.samples = {square, wide};
    for (std::size_t note = 48; note < 96; ++note) {
        instrument.noteSamples[note] = 1; // the upper four octaves play the 16-bit sample
    }
    instrument.volumeEnvelope = {
        .points = {{0, 64}, {4, 48}, {16, 16}, {32, 0}},
        .sustainPoint = 1,
        .loopStart = 1,
        .loopEnd = 2,
        .type = kXmEnvelopeOn | kXmEnvelopeSustain | kXmEnvelopeLoop,
    };
    instrument.panningEnvelope = {
        .points = {{0, 32}, {8, 0}, {16, 64}},
        .type = kXmEnvelopeOn,
    };
    instrument.vibratoType = 1;
    instrument.vibratoSweep = 8;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 16;
    instrument.fadeout = 512;
    module.instruments = {instrument};
    return module;
}

TEST(ModulePlayers, LibxmpReadsTheXmWithItsEnvelopes) {
    const XmModule built = EnvelopeXm();
    const Loaded loaded(BuildXm(built));
    ASSERT_EQ(loaded.Result(), 0);
    const xmp_module& m = loaded.Module();
    EXPECT_STREQ(m.type, "FastTracker v2.00 XM 1.04");
    EXPECT_STREQ(m.name, "xm envelopes");
    EXPECT_EQ(m.chn, 2);
    EXPECT_EQ(m.len, 2);
    EXPECT_EQ(m.xxo[1], 1);
    EXPECT_EQ(m.spd, 3);
    EXPECT_EQ(m.bpm, 150);
    EXPECT_EQ(m.xxp[0]->rows, 16);
    EXPECT_EQ(m.xxp[1]->rows, 32);
    ASSERT_EQ(m.ins, 1);
    ASSERT_EQ(m.smp, 2);

    // The 8-bit sample as stored (delta-coded) and the 16-bit one, counted in samples.
    EXPECT_EQ(m.xxs[0].len, 32);
    EXPECT_EQ(m.xxs[0].lps, 0);
    EXPECT_EQ(m.xxs[0].lpe, 32);
    EXPECT_EQ(m.xxs[0].flg, XMP_SAMPLE_LOOP);
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[0]), built.instruments[0].samples[0].pcm8);
    EXPECT_EQ(m.xxs[1].len, 8);
    EXPECT_EQ(m.xxs[1].lps, 2);
    EXPECT_EQ(m.xxs[1].lpe, 6);
    EXPECT_EQ(m.xxs[1].flg, XMP_SAMPLE_LOOP | XMP_SAMPLE_16BIT);
    // Up to the loop's end: libxmp writes the loop's first values after it (for
    // its interpolation), over data the loop never plays.
    const std::vector<std::int16_t>& wide = built.instruments[0].samples[1].pcm16;
    EXPECT_EQ(SampleValues<std::int16_t>(m.xxs[1], 6), Prefix(wide, 6));

    const xmp_instrument& ins = m.xxi[0];
    EXPECT_STREQ(ins.name, "enveloped");
    ASSERT_EQ(ins.nsm, 2);
    EXPECT_EQ(ins.sub[0].vol, 48);
    EXPECT_EQ(ins.sub[0].xpo, 12);
    EXPECT_EQ(ins.sub[0].fin, -16);
    // libxmp's keys are the XM notes + 12: the map's first entry is key 12.
    EXPECT_EQ(ins.map[12 + 47].ins, 0);
    EXPECT_EQ(ins.map[12 + 48].ins, 1);
    EXPECT_EQ(ins.map[12 + 95].ins, 1);

    EXPECT_EQ(ins.aei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS | XMP_ENVELOPE_LOOP);
    ASSERT_EQ(ins.aei.npt, 4);
    EXPECT_EQ(ins.aei.sus, 1);
    EXPECT_EQ(ins.aei.lps, 1);
    EXPECT_EQ(ins.aei.lpe, 2);
    const std::vector<short> volume(ins.aei.data, ins.aei.data + 8);
    EXPECT_EQ(volume, (std::vector<short>{0, 64, 4, 48, 16, 16, 32, 0}));
    EXPECT_EQ(ins.pei.flg, XMP_ENVELOPE_ON);
    ASSERT_EQ(ins.pei.npt, 3);
    const std::vector<short> panning(ins.pei.data, ins.pei.data + 6);
    EXPECT_EQ(panning, (std::vector<short>{0, 32, 8, 0, 16, 64}));
    // libxmp keeps the fadeout doubled and the vibrato depth times 4.
    EXPECT_EQ(ins.rls, 2 * 512);
    EXPECT_EQ(ins.sub[1].vwf, 1);
    EXPECT_EQ(ins.sub[1].vsw, 8);
    EXPECT_EQ(ins.sub[1].vde, 4 * 4);
    EXPECT_EQ(ins.sub[1].vra, 16);

    const xmp_event& c4 = loaded.Event(0, 0, 0);
    EXPECT_EQ(c4.note, kMiddleNote);
    EXPECT_EQ(c4.ins, 1);
    EXPECT_EQ(c4.vol, 0x50 - 0x10 + 1);
    EXPECT_EQ(loaded.Event(0, 1, 0).note, kMiddleNote + 12 * 3 + 11); // B-7
    EXPECT_EQ(loaded.Event(0, 0, 15).note, XMP_KEY_OFF);
    EXPECT_EQ(loaded.Event(0, 0, 1).note, 0);
}

TEST(ModulePlayers, OnlyFastTrackersSpellingOfTheXmIdTextIsRead) {
    // The builder's default spelling, which the converter's own reader accepts,
    // is no XM to libxmp (nor to openmpt123): fixtures for the players use
    // kXmIdFastTracker.
    XmModule module = EnvelopeXm();
    module.idText = XmModule{}.idText;
    EXPECT_EQ(Loaded(BuildXm(module)).Result(), -XMP_ERROR_FORMAT);
    module.idText = kXmIdFastTracker;
    EXPECT_EQ(Loaded(BuildXm(module)).Result(), 0);
}

TEST(ModulePlayers, TimeTheXm) {
    // 16 + 32 rows of 3 ticks; a tick lasts 2.5 / 150 s: 144 / 60 s.
    ExpectDuration(BuildXm(EnvelopeXm()), "envelopes.xm", 2400);
}

// --------------------------------------------------------------------------- MOD

ModModule TwoPatternMod() {
    ModModule module;
    module.title = "mod fixture";
    ModSample square;
    square.name = "square";
    square.pcm.assign(32, 64);
    square.pcm.resize(64, -64);
    square.loopStart = 0;
    square.loopLength = 32; // words: all 64 bytes
    square.finetune = -1;
    square.volume = 40;
    ModSample shot;
    shot.pcm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    module.samples = {square, shot};
    module.orders = {0, 1};
    ModPattern first = EmptyModPattern();
    first.Set(0, 0, ModCell{ModNote("C-1"), 1, 0, 0, {}});
    first.Set(0, 1, ModCell{ModNote("C-2"), 2, 0x0C, 0x20, {}});
    first.Set(0, 3, ModCell{ModNote("B-3"), 1, 0, 0, {}});
    first.Set(63, 2, ModCell{ModNote("G-2"), 2, 0, 0, {}});
    ModPattern second = EmptyModPattern();
    second.Set(0, 0, ModCell{.effect = 0x0F, .param = 3}); // speed 3
    module.patterns = {first, second};
    return module;
}

TEST(ModulePlayers, LibxmpReadsTheMod) {
    const ModModule built = TwoPatternMod();
    const Loaded loaded(BuildMod(built));
    ASSERT_EQ(loaded.Result(), 0);
    const xmp_module& m = loaded.Module();
    EXPECT_STREQ(m.type, "Protracker M.K.");
    EXPECT_STREQ(m.name, "mod fixture");
    EXPECT_EQ(m.chn, 4);
    EXPECT_EQ(m.pat, 2);
    EXPECT_EQ(m.len, 2);
    EXPECT_EQ(m.xxo[1], 1);
    ASSERT_EQ(m.smp, 31);
    EXPECT_EQ(m.xxs[0].len, 64);
    EXPECT_EQ(m.xxs[0].lps, 0);
    EXPECT_EQ(m.xxs[0].lpe, 64);
    EXPECT_NE(m.xxs[0].flg & XMP_SAMPLE_LOOP, 0);
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[0]), built.samples[0].pcm);
    EXPECT_EQ(m.xxs[1].len, 10);
    EXPECT_EQ(m.xxs[1].flg & XMP_SAMPLE_LOOP, 0); // loop length 1: no loop
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[1]), built.samples[1].pcm);
    EXPECT_EQ(m.xxs[2].len, 0);
    EXPECT_STREQ(m.xxi[0].name, "square");
    EXPECT_EQ(m.xxi[0].sub[0].vol, 40);
    EXPECT_EQ(m.xxi[0].sub[0].fin, -1 * 16); // libxmp: 1/128 semitone, finetune eighths

    EXPECT_EQ(loaded.Event(0, 0, 0).note, kMiddleNote - 12); // C-1
    EXPECT_EQ(loaded.Event(0, 0, 0).ins, 1);
    const xmp_event& c2 = loaded.Event(0, 1, 0);
    EXPECT_EQ(c2.note, kMiddleNote);
    EXPECT_EQ(c2.ins, 2);
    EXPECT_EQ(c2.fxt, 0x0C);
    EXPECT_EQ(c2.fxp, 0x20);
    EXPECT_EQ(loaded.Event(0, 3, 0).note, kMiddleNote + 23); // B-3
    EXPECT_EQ(loaded.Event(0, 2, 63).note, kMiddleNote + 7); // G-2
    EXPECT_EQ(loaded.Event(0, 2, 0).note, 0);
}

TEST(ModulePlayers, LibxmpTakesTheChannelCountFromTheTag) {
    for (std::uint16_t channels : {1, 6, 8, 10, 32}) {
        SCOPED_TRACE(channels);
        ModModule module;
        module.channels = channels;
        module.orders = {0};
        module.patterns = {EmptyModPattern(channels)};
        module.patterns[0].Set(63, channels - 1u, ModCell{ModNote("A-2"), 1, 0, 0, {}});
        const Loaded loaded(BuildMod(module));
        ASSERT_EQ(loaded.Result(), 0);
        EXPECT_EQ(loaded.Module().chn, channels);
        EXPECT_EQ(loaded.Event(0, channels - 1, 63).note, kMiddleNote + 9);
    }
}

TEST(ModulePlayers, TimeTheMod) {
    // 64 rows of 6 ticks, then 64 rows of 3 (F03); 125 BPM: a tick lasts 20 ms.
    ExpectDuration(BuildMod(TwoPatternMod()), "fixture.mod", 64 * 6 * 20 + 64 * 3 * 20);
}

// --------------------------------------------------------------------------- S3M

S3mModule SkippingS3m() {
    S3mModule module;
    module.name = "s3m fixture";
    module.initialSpeed = 3;
    module.initialTempo = 150;
    module.orders = {0, kS3mOrderSkip, 0, kS3mOrderEnd};
    S3mInstrument square;
    square.name = "square";
    square.pcm.assign(32, 90);
    square.pcm.resize(64, -90);
    square.flags = kS3mLoop;
    square.loopStart = 0;
    square.loopEnd = 64;
    square.volume = 40;
    square.c2spd = 2 * 8363; // an octave up
    S3mInstrument shot;
    shot.pcm = {-128, -1, 0, 1, 127};
    module.instruments = {square, shot};
    S3mPattern pattern = EmptyS3mPattern();
    pattern.Set(0, 0, S3mCell{S3mNote("C-4"), 1, 32, 0, 0});
    pattern.Set(0, 3, S3mCell{S3mNote("B-7"), 2, {}, 0, 0});
    pattern.Set(1, 1, S3mCell{.note = kS3mNoteCut});
    module.patterns = {pattern};
    return module;
}

TEST(ModulePlayers, LibxmpReadsTheS3m) {
    const S3mModule built = SkippingS3m();
    const Loaded loaded(BuildS3m(built));
    ASSERT_EQ(loaded.Result(), 0);
    const xmp_module& m = loaded.Module();
    EXPECT_STREQ(m.type, "Scream Tracker 3.20 S3M");
    EXPECT_STREQ(m.name, "s3m fixture");
    EXPECT_EQ(m.chn, 4);
    EXPECT_EQ(m.spd, 3);
    EXPECT_EQ(m.bpm, 150);
    EXPECT_EQ(m.len, 4);
    EXPECT_EQ(m.xxo[1], kS3mOrderSkip);
    ASSERT_EQ(m.smp, 2);
    EXPECT_EQ(m.xxs[0].len, 64);
    EXPECT_EQ(m.xxs[0].lps, 0);
    EXPECT_EQ(m.xxs[0].lpe, 64);
    EXPECT_EQ(m.xxs[0].flg, XMP_SAMPLE_LOOP);
    // Stored unsigned, read back signed.
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[0]), built.instruments[0].pcm);
    EXPECT_EQ(m.xxs[1].len, 5);
    EXPECT_EQ(m.xxs[1].flg, 0);
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[1]), built.instruments[1].pcm);
    EXPECT_STREQ(m.xxi[0].name, "square");
    EXPECT_EQ(m.xxi[0].sub[0].vol, 40);
    // The C2Spd is a transpose to libxmp: twice 8363 Hz is 12 semitones up.
    EXPECT_EQ(m.xxi[0].sub[0].xpo, 12);
    EXPECT_EQ(m.xxi[0].sub[0].fin, 0);
    EXPECT_EQ(m.xxi[1].sub[0].xpo, 0);

    const xmp_event& c4 = loaded.Event(0, 0, 0);
    EXPECT_EQ(c4.note, kMiddleNote);
    EXPECT_EQ(c4.ins, 1);
    EXPECT_EQ(c4.vol, 32 + 1);
    EXPECT_EQ(loaded.Event(0, 3, 0).note, kMiddleNote + 3 * 12 + 11); // B-7
    EXPECT_EQ(loaded.Event(0, 3, 0).ins, 2);
    EXPECT_EQ(loaded.Event(0, 3, 0).vol, 0);
    EXPECT_EQ(loaded.Event(0, 1, 1).note, XMP_KEY_OFF); // libxmp reads the cut as key-off
}

TEST(ModulePlayers, TimeTheS3m) {
    // The pattern twice (the skip entry between), 64 rows of 3 ticks; a tick
    // lasts 2.5 / 150 s.
    ExpectDuration(BuildS3m(SkippingS3m()), "fixture.s3m", 2 * 64 * 3 * 1000 / 60);
}

// ---------------------------------------------------------------------------- IT

ItModule SampleModeIt() {
    ItModule module;
    module.name = "it samples";
    module.initialSpeed = 4;
    module.initialTempo = 100;
    module.orders = {0, 1, kItOrderEnd};
    ItSample square;
    square.name = "square";
    square.pcm8.assign(16, 70);
    square.pcm8.resize(32, -70);
    square.flags = kItSampleLoop;
    square.loopBegin = 0;
    square.loopEnd = 32;
    square.volume = 50;
    square.globalVolume = 40;
    square.c5Speed = 2 * 8363;
    ItSample wide;
    wide.name = "wide";
    wide.flags = kItSample16Bit | kItSampleLoop | kItSamplePingPong | kItSampleSustainLoop;
    wide.pcm16 = {0, 100, 200, -300, 32767, -32768, 1, 2, 3, 4, 5, 6};
    wide.loopBegin = 4;
    wide.loopEnd = 12;
    wide.sustainBegin = 2;
    wide.sustainEnd = 6;
    module.samples = {square, wide};
    ItPattern first = EmptyItPattern(32);
    for (std::size_t row = 0; row < 4; ++row) { // repeated cells: the last-value bits
        first.Set(row, 0, ItCell{ItNote("C-5"), 1, 64, 0, 0});
    }
    first.Set(0, 3, ItCell{ItNote("B-9"), 2, {}, 0, 0});
    first.Set(1, 3, ItCell{ItNote("C-0"), 2, {}, 0, 0});
    ItPattern second = EmptyItPattern(16);
    second.Set(3, 2, ItCell{.note = kItNoteOff});
    module.patterns = {first, second};
    return module;
}

TEST(ModulePlayers, LibxmpReadsTheItInSampleMode) {
    const ItModule built = SampleModeIt();
    const Loaded loaded(BuildIt(built));
    ASSERT_EQ(loaded.Result(), 0);
    const xmp_module& m = loaded.Module();
    EXPECT_STREQ(m.type, "Impulse Tracker 2.14 IT 2.14");
    EXPECT_STREQ(m.name, "it samples");
    EXPECT_EQ(m.chn, 4); // the highest channel in use, 3, and one
    EXPECT_EQ(m.spd, 4);
    EXPECT_EQ(m.bpm, 100);
    EXPECT_EQ(m.len, 3);
    EXPECT_EQ(m.pat, 2);
    EXPECT_EQ(m.xxp[0]->rows, 32);
    EXPECT_EQ(m.xxp[1]->rows, 16);
    ASSERT_EQ(m.smp, 2);
    EXPECT_EQ(m.ins, 2); // one instrument per sample in sample mode
    EXPECT_EQ(m.xxs[0].len, 32);
    EXPECT_EQ(m.xxs[0].lps, 0);
    EXPECT_EQ(m.xxs[0].lpe, 32);
    EXPECT_EQ(m.xxs[0].flg, XMP_SAMPLE_LOOP);
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[0]), built.samples[0].pcm8);
    EXPECT_EQ(m.xxs[1].len, 12);
    EXPECT_EQ(m.xxs[1].lps, 4);
    EXPECT_EQ(m.xxs[1].lpe, 12);
    EXPECT_EQ(m.xxs[1].flg,
              XMP_SAMPLE_16BIT | XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR | XMP_SAMPLE_SLOOP);
    EXPECT_EQ(SampleValues<std::int16_t>(m.xxs[1]), built.samples[1].pcm16);
    EXPECT_STREQ(m.xxi[0].name, "square");
    EXPECT_EQ(m.xxi[0].sub[0].vol, 50);
    EXPECT_EQ(m.xxi[0].sub[0].gvl, 40);
    EXPECT_EQ(m.xxi[0].sub[0].xpo, 12); // C5Speed 2 x 8363 Hz: an octave up
    EXPECT_EQ(m.xxi[1].sub[0].xpo, 0);

    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const xmp_event& c5 = loaded.Event(0, 0, row);
        EXPECT_EQ(c5.note, kMiddleNote);
        EXPECT_EQ(c5.ins, 1);
        EXPECT_EQ(c5.vol, 64 + 1);
    }
    EXPECT_EQ(loaded.Event(0, 0, 4).note, 0);
    EXPECT_EQ(loaded.Event(0, 3, 0).note, kMiddleNote + 4 * 12 + 11); // B-9
    EXPECT_EQ(loaded.Event(0, 3, 1).note, kMiddleNote - 5 * 12);      // C-0
    EXPECT_EQ(loaded.Event(1, 2, 3).note, XMP_KEY_OFF);
}

TEST(ModulePlayers, LibxmpReadsTheItInstrumentAndItsEnvelopes) {
    ItModule module;
    module.orders = {0, kItOrderEnd};
    ItSample sample;
    sample.pcm8 = {10, 20, 30, 40};
    module.samples = {sample};
    ItInstrument instrument;
    instrument.name = "enveloped";
    instrument.sample = 1;
    instrument.fadeout = 64;
    instrument.globalVolume = 96;
    instrument.volumeEnvelope = {
        .flags = kItEnvelopeOn | kItEnvelopeLoop | kItEnvelopeSustainLoop,
        .nodes = {{64, 0}, {32, 8}, {48, 16}, {0, 24}},
        .loopBegin = 1,
        .loopEnd = 2,
        .sustainBegin = 2,
        .sustainEnd = 3,
    };
    instrument.panningEnvelope = {.flags = kItEnvelopeOn, .nodes = {{-32, 0}, {32, 10}}};
    module.instruments = {instrument};
    ItPattern pattern = EmptyItPattern(64);
    pattern.Set(0, 0, ItCell{ItNote("C-5"), 1, {}, 0, 0});
    pattern.Set(8, 0, ItCell{.note = kItNoteOff});
    module.patterns = {pattern};
    const Loaded loaded(BuildIt(module));
    ASSERT_EQ(loaded.Result(), 0);
    const xmp_module& m = loaded.Module();

    ASSERT_EQ(m.ins, 1);
    const xmp_instrument& ins = m.xxi[0];
    EXPECT_STREQ(ins.name, "enveloped");
    ASSERT_EQ(ins.nsm, 1);
    EXPECT_EQ(ins.sub[0].sid, 0);
    EXPECT_EQ(ins.map[0].ins, 0);
    EXPECT_EQ(ins.map[60].ins, 0);
    EXPECT_EQ(ins.map[119].ins, 0);
    EXPECT_EQ(ins.vol, 96 / 2);  // libxmp halves the instrument's global volume
    EXPECT_EQ(ins.rls, 64 * 64); // and keeps the fadeout times 64
    // A sustain loop is libxmp's sustain with its sustain-loop bit.
    EXPECT_EQ(ins.aei.flg,
              XMP_ENVELOPE_ON | XMP_ENVELOPE_LOOP | XMP_ENVELOPE_SUS | XMP_ENVELOPE_SLOOP);
    ASSERT_EQ(ins.aei.npt, 4);
    EXPECT_EQ(ins.aei.lps, 1);
    EXPECT_EQ(ins.aei.lpe, 2);
    EXPECT_EQ(ins.aei.sus, 2);
    EXPECT_EQ(ins.aei.sue, 3);
    const std::vector<short> volume(ins.aei.data, ins.aei.data + 8);
    EXPECT_EQ(volume, (std::vector<short>{0, 64, 8, 32, 16, 48, 24, 0}));
    // Panning values -32..32 become 0..64.
    EXPECT_EQ(ins.pei.flg, XMP_ENVELOPE_ON);
    ASSERT_EQ(ins.pei.npt, 2);
    const std::vector<short> panning(ins.pei.data, ins.pei.data + 4);
    EXPECT_EQ(panning, (std::vector<short>{0, 0, 10, 64}));
    EXPECT_EQ(ins.fei.flg & XMP_ENVELOPE_ON, 0);

    EXPECT_EQ(loaded.Event(0, 0, 0).note, kMiddleNote);
    EXPECT_EQ(loaded.Event(0, 0, 0).ins, 1);
    EXPECT_EQ(loaded.Event(0, 0, 8).note, XMP_KEY_OFF);
    EXPECT_EQ(SampleValues<std::int8_t>(m.xxs[0]), module.samples[0].pcm8);
}

TEST(ModulePlayers, TimeTheIt) {
    // 32 + 16 rows of 4 ticks; a tick lasts 2.5 / 100 s = 25 ms.
    ExpectDuration(BuildIt(SampleModeIt()), "samples.it", (32 + 16) * 4 * 25);
}

} // namespace
} // namespace kovax::xmbuild
