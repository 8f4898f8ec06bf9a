#include "xm_fixture.h"

#include <numeric>

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

// The values every test sample holds: 0, 7, 14, ... modulo 256.
std::vector<std::uint8_t> Ramp(std::size_t length) {
    std::vector<std::uint8_t> values(length);
    for (std::size_t i = 0; i < length; ++i) {
        values[i] = static_cast<std::uint8_t>(i * 7);
    }
    return values;
}

XmSample Sample8(std::size_t length, std::uint8_t volume = 64) {
    XmSample s;
    for (std::uint8_t v : Ramp(length)) {
        s.pcm8.push_back(static_cast<std::int8_t>(v));
    }
    s.volume = volume;
    return s;
}

XmInstrument Instrument(const std::string& name, std::vector<XmSample> samples = {}) {
    XmInstrument inst;
    inst.name = name;
    inst.samples = std::move(samples);
    return inst;
}

// Loads the samples of `m` and gives the console lines they printed.
std::string Load(XmRun& t, const XmModule& m) {
    t.Write(m);
    t.ReadUpToSamples();
    LoadSamples(*t, t.file);
    return t.TakeOutput();
}

std::string Pair(int slot, const std::string& name) {
    return Lines({"#   :" + std::to_string(slot), NameLine(name)});
}

TEST(LoadSamples, SlotsCountOnlyInstrumentsWithSamples) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("none"), Instrument("two", {Sample8(1000, 20)}),
                     Instrument("three", {Sample8(500, 30)}),
                     Instrument("empty", {Sample8(0, 40)})};
    EXPECT_EQ(Load(t, m), Pair(1, "none") + Pair(1, "two") + Pair(2, "three") + Pair(3, "empty"));
    const ModuleData& d = t->module;
    EXPECT_EQ(d.nextFreeSlot, 4);
    EXPECT_EQ(d.instrumentSlotMap[1], 0);
    EXPECT_EQ(d.instrumentSlotMap[2], 1);
    EXPECT_EQ(d.instrumentSlotMap[3], 2);
    EXPECT_EQ(d.instrumentSlotMap[4], 3);
    EXPECT_EQ(d.slots[1].length, 1000);
    EXPECT_EQ(d.slots[1].storeOffset, 0);
    EXPECT_EQ(d.slots[1].volume, 20);
    EXPECT_EQ(d.slots[1].name, std::string("two") + std::string(19, '\0'));
    EXPECT_EQ(d.slots[2].storeOffset, 1000);
    EXPECT_EQ(d.slots[3].length, 0);
    EXPECT_EQ(d.slots[3].storeOffset, 1500);
    EXPECT_FALSE(d.instrumentHasSample[1]);
    EXPECT_EQ(d.instrumentVolume[3], 30);
    // The stored bytes are the sample values, delta coding undone.
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(500));
}

TEST(LoadSamples, DeltaDecodingStartsAgainForEverySample) {
    XmRun t;
    XmModule m = OnePatternModule();
    XmSample s;
    s.rawData = std::vector<std::uint8_t>{0x10, 0x05, 0xFB};
    m.instruments = {Instrument("a", {s}), Instrument("b", {s})};
    Load(t, m);
    EXPECT_EQ(t.SampleBytes(t->module.slots[1]), (std::vector<std::uint8_t>{0x10, 0x15, 0x10}));
    EXPECT_EQ(t.SampleBytes(t->module.slots[2]), (std::vector<std::uint8_t>{0x10, 0x15, 0x10}));
}

TEST(LoadSamples, LongSamplesAreCutTo32000) {
    XmRun t;
    XmModule m = OnePatternModule();
    XmSample wide;
    wide.type = kXmSample16Bit;
    wide.pcm16.assign(20000, 0x1280); // 40,000 bytes of 16-bit data: 20,000 sample bytes
    XmSample wider = wide;
    wider.pcm16.assign(35000, -0x0100); // 70,000 bytes: 35,000 sample bytes
    m.instruments = {Instrument("exact", {Sample8(32000)}),
                     Instrument("one", {Sample8(10)}),
                     Instrument("long", {Sample8(40000)}),
                     Instrument("after", {Sample8(3, 9)}),
                     Instrument("wide", {wide}),
                     Instrument("wider", {wider}),
                     Instrument("end", {Sample8(2)})};
    EXPECT_EQ(Load(t, m), Pair(1, "exact") + Pair(2, "one") + Pair(3, "long") +
                              Lines({"  *** Sample #3 is >32000 bytes. (Cut to 32000 bytes.)"}) +
                              Pair(4, "after") + Pair(5, "wide") + Pair(6, "wider") +
                              Lines({"  *** Sample #6 is >32000 bytes. (Cut to 32000 bytes.)"}) +
                              Pair(7, "end"));
    const ModuleData& d = t->module;
    EXPECT_EQ(d.slots[1].length, 32000);
    EXPECT_EQ(d.slots[3].length, 32000);
    EXPECT_EQ(d.slots[4].length, 3); // read from its own start after the cut data
    EXPECT_EQ(d.slots[4].volume, 9);
    EXPECT_EQ(d.slots[5].length, 20000);
    EXPECT_EQ(t.SampleBytes(d.slots[5])[0], 0x12); // the high byte of each 16-bit value
    EXPECT_EQ(d.slots[6].length, 32000);
    EXPECT_EQ(t.SampleBytes(d.slots[6])[31999], 0xFF);
    EXPECT_EQ(d.slots[7].length, 2);
    EXPECT_EQ(d.nextFreeSlot, 8);
}

TEST(LoadSamples, TheFirstOfSeveralSamplesIsTheDigidrum) {
    XmRun t;
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("multi", {Sample8(5, 11), Sample8(700, 22), Sample8(33, 33)}),
                     Instrument("next", {Sample8(4, 44)})};
    Load(t, m);
    const ModuleData& d = t->module;
    EXPECT_EQ(d.slots[1].length, 5);
    EXPECT_EQ(d.slots[1].volume, 11);
    EXPECT_EQ(t.SampleBytes(d.slots[1]), (std::vector<std::uint8_t>{0, 7, 14, 21, 28}));
    EXPECT_EQ(d.slots[2].length, 4);
    EXPECT_EQ(d.slots[2].volume, 44);
}

TEST(LoadSamples, StatedHeaderSizesAreFollowed) {
    XmRun t;
    XmModule m = OnePatternModule();
    XmInstrument empty29 = Instrument("e29");
    empty29.headerSize = 29;
    XmInstrument empty263 = Instrument("e263");
    empty263.headerSize = 263;
    XmInstrument short243 = Instrument("s243", {Sample8(6, 12)});
    short243.headerSize = 243;
    XmInstrument wideHeaders = Instrument("w", {Sample8(3, 13), Sample8(9, 14)});
    wideHeaders.sampleHeaderSize = 48;
    m.instruments = {empty29, empty263, short243, wideHeaders,
                     Instrument("last", {Sample8(2, 15)})};
    EXPECT_EQ(Load(t, m),
              Pair(1, "e29") + Pair(1, "e263") + Pair(1, "s243") + Pair(2, "w") + Pair(3, "last"));
    const ModuleData& d = t->module;
    EXPECT_EQ(d.slots[1].length, 6);
    EXPECT_EQ(d.slots[1].volume, 12);
    EXPECT_EQ(d.slots[2].length, 3);
    EXPECT_EQ(d.slots[2].volume, 13);
    EXPECT_EQ(d.slots[3].length, 2);
    EXPECT_EQ(d.slots[3].volume, 15);
}

TEST(LoadSamples, AtMostFifteenSlots) {
    XmRun t;
    XmModule m = OnePatternModule();
    for (int i = 1; i <= 15; ++i) {
        m.instruments.push_back(Instrument("s" + std::to_string(i), {Sample8(10)}));
    }
    m.instruments.push_back(Instrument("lost", {Sample8(10, 50)}));
    m.instruments.push_back(Instrument("nothing", {Sample8(0)}));
    m.instruments.push_back(Instrument("tail", {Sample8(10)}));
    std::string lines = Load(t, m);
    EXPECT_NE(lines.find(Pair(16, "lost") +
                         Lines({"  *** Sample #16 left out: no free digidrum slot."}) +
                         Pair(16, "nothing") + Pair(16, "tail") +
                         Lines({"  *** Sample #18 left out: no free digidrum slot."})),
              std::string::npos)
        << lines;
    const ModuleData& d = t->module;
    EXPECT_EQ(d.nextFreeSlot, 16);
    EXPECT_EQ(d.instrumentSlotMap[16], 0);
    EXPECT_TRUE(d.instrumentHasSample[16]);
    EXPECT_EQ(d.instrumentVolume[16], 50); // its volume still reaches the channels
}

TEST(LoadSamples, SlotsAreCutToTheSampleMemory) {
    XmRun t("1301"); // 1,300 KB of patterns leave a 1 KB SampleStore
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("a", {Sample8(1000)}), Instrument("b", {Sample8(500)}),
                     Instrument("c", {Sample8(0)}), Instrument("d", {Sample8(1)})};
    EXPECT_EQ(Load(t, m), Pair(1, "a") + Pair(2, "b") +
                              Lines({"  *** Sample #2 cut to fit the sample memory."}) +
                              Pair(3, "c") + Pair(4, "d") +
                              Lines({"  *** Sample #4 cut to fit the sample memory."}));
    const ModuleData& d = t->module;
    EXPECT_EQ(d.slots[2].length, 24);
    EXPECT_EQ(d.slots[2].storeOffset, 1000);
    EXPECT_EQ(d.slots[3].length, 0);
    EXPECT_EQ(d.slots[4].length, 0);
    EXPECT_EQ(d.nextFreeSlot, 5);
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(24));
}

TEST(LoadSamples, NoInstrumentsNoDigidrums) {
    XmRun t;
    EXPECT_EQ(Load(t, OnePatternModule()), "");
    EXPECT_EQ(t->module.nextFreeSlot, 1);
}

TEST(LoadSamples, AFileThatEndsInsideTheInstrumentsIsAReadFailure) {
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("a", {Sample8(100)}), Instrument("b")};
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    for (std::size_t cut : {layout.instrumentHeader[0] + 10, layout.sampleHeader[0][0] + 3,
                            layout.sampleData[0][0] + 50, layout.instrumentHeader[1] + 20}) {
        XmRun t;
        t.Write({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        t.ReadUpToSamples();
        EXPECT_EQ(IoErrorCode([&] { LoadSamples(*t, t.file); }), 100) << cut;
    }
}

} // namespace
} // namespace kovax::xm::test
