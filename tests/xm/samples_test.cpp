/*
 * Checks how the instruments of an XM file become digidrum slots: which instruments get a slot,
 * which sample bytes are stored, how lengths are cut and what is printed on the way. The tests
 * build modules from fixture instruments, read them whole, and compare the console lines, the
 * slots and their stored bytes with what went in. Slots are handed out in instrument order and
 * their bytes lie one after another in the sample store, so a mistake with one instrument also
 * shows in the slot numbers, offsets or contents of those after it.
 */
#include "xm_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace kovax::xm::test {
namespace {

// Reads `m` whole and gives the console lines the instruments printed.
std::string Load(XmReader& t, const XmModule& m, std::optional<Module>& read) {
    read = t.Read(m);
    EXPECT_TRUE(read);
    if (!read) {
        // The failed expectation is already recorded; an empty Module lets the caller go on to
        // look through `read` without dereferencing an empty optional.
        read.emplace();
    }
    return t.TakeOutput();
}

// Slots are numbered from 1, and 0 in instrumentSlotMap means that an instrument has none. The
// number printed with a name is the next free slot, which is why "none" and "two" both show 1: the
// first has no sample and uses nothing up.
TEST(ReadModuleInstruments, SlotsCountOnlyInstrumentsWithSamples) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("none"), Instrument("two", {Sample8(1000, 20)}),
                     Instrument("three", {Sample8(500, 30)}),
                     Instrument("empty", {Sample8(0, 40)})};
    std::optional<Module> read;
    EXPECT_EQ(Load(t, m, read),
              Pair(1, "none") + Pair(1, "two") + Pair(2, "three") + Pair(3, "empty"));
    const DigidrumSlots& d = read->drums;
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
    // Offsets add up the lengths stored before: 1,000 + 500 = 1,500. A sample of length 0 takes a
    // slot but no room.
    EXPECT_EQ(d.slots[3].storeOffset, 1500);
    EXPECT_FALSE(read->instruments[1].hasSample);
    EXPECT_TRUE(read->instruments[2].hasSample);
    EXPECT_EQ(read->instruments[2].volume, 20);
    EXPECT_EQ(read->instruments[3].volume, 30);
    EXPECT_TRUE(read->instruments[4].hasSample); // a sample of length 0 is still a sample
    EXPECT_EQ(read->instruments[4].volume, 40);
    EXPECT_FALSE(read->instruments[5].hasSample);
    // The stored bytes are the sample values, delta coding undone.
    EXPECT_EQ(t.SampleBytes(d.slots[1]), Ramp(1000));
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(500));
}

// Each stored byte is the running sum of the deltas, modulo 256: 10h, then 10h + 05h = 15h, then
// 15h + FBh = 110h, kept as 10h. If the sum carried over into the second instrument, its bytes
// would begin with 20h instead.
TEST(ReadModuleInstruments, DeltaDecodingStartsAgainForEverySample) {
    XmReader t;
    XmModule m = OnePatternModule();
    XmSample s;
    s.rawData = std::vector<std::uint8_t>{0x10, 0x05, 0xFB};
    m.instruments = {Instrument("a", {s}), Instrument("b", {s})};
    std::optional<Module> read;
    Load(t, m, read);
    EXPECT_EQ(t.SampleBytes(read->drums.slots[1]), (std::vector<std::uint8_t>{0x10, 0x15, 0x10}));
    EXPECT_EQ(t.SampleBytes(read->drums.slots[2]), (std::vector<std::uint8_t>{0x10, 0x15, 0x10}));
}

// The limit counts sample bytes after 16-bit data have been reduced to their high bytes, not bytes
// in the file. So "wide", with 40,000 bytes in the file, is kept whole as 20,000, while "wider"
// comes to 35,000 and is cut. Exactly 32,000 passes without a message.
TEST(ReadModuleInstruments, LongSamplesAreCutTo32000) {
    XmReader t;
    XmModule m = OnePatternModule();
    XmSample wide;
    wide.type = kXmSample16Bit;
    wide.pcm16.assign(20000, 0x1280); // 40,000 bytes of 16-bit data: 20,000 sample bytes
    XmSample wider = wide;
    // -0100h is FF00h as a 16-bit value, so its high byte is FFh.
    wider.pcm16.assign(35000, -0x0100); // 70,000 bytes: 35,000 sample bytes
    m.instruments = {Instrument("exact", {Sample8(32000)}),
                     Instrument("one", {Sample8(10)}),
                     Instrument("long", {Sample8(40000)}),
                     Instrument("after", {Sample8(3, 9)}),
                     Instrument("wide", {wide}),
                     Instrument("wider", {wider}),
                     Instrument("end", {Sample8(2)})};
    std::optional<Module> read;
    EXPECT_EQ(Load(t, m, read),
              Pair(1, "exact") + Pair(2, "one") + Pair(3, "long") +
                  Lines({"  *** Sample #3 is >32000 bytes. (Cut to 32000 bytes.)"}) +
                  Pair(4, "after") + Pair(5, "wide") + Pair(6, "wider") +
                  Lines({"  *** Sample #6 is >32000 bytes. (Cut to 32000 bytes.)"}) +
                  Pair(7, "end"));
    const DigidrumSlots& d = read->drums;
    EXPECT_EQ(d.slots[1].length, 32000);
    EXPECT_EQ(t.SampleBytes(d.slots[1]), Ramp(32000));
    EXPECT_EQ(d.slots[3].length, 32000);
    EXPECT_EQ(t.SampleBytes(d.slots[3]), Ramp(32000)); // the first 32,000 of the 40,000
    EXPECT_EQ(d.slots[4].length, 3);                   // read from its own start after the cut data
    EXPECT_EQ(d.slots[4].volume, 9);
    EXPECT_EQ(t.SampleBytes(d.slots[4]), Ramp(3));
    EXPECT_EQ(d.slots[5].length, 20000);
    EXPECT_EQ(t.SampleBytes(d.slots[5]), std::vector<std::uint8_t>(20000, 0x12)); // high bytes
    EXPECT_EQ(d.slots[6].length, 32000);
    EXPECT_EQ(t.SampleBytes(d.slots[6]), std::vector<std::uint8_t>(32000, 0xFF));
    EXPECT_EQ(d.slots[7].length, 2);
    EXPECT_EQ(t.SampleBytes(d.slots[7]), Ramp(2));
    EXPECT_EQ(d.nextFreeSlot, 8);
}

// The samples have different lengths and volumes, so it shows which one was taken: length 5 and
// volume 11 are the first's. To reach "next" the reader must still skip the 700 and 33 bytes of
// the other two.
TEST(ReadModuleInstruments, TheFirstOfSeveralSamplesIsTheDigidrum) {
    XmReader t;
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("multi", {Sample8(5, 11), Sample8(700, 22), Sample8(33, 33)}),
                     Instrument("next", {Sample8(4, 44)})};
    std::optional<Module> read;
    EXPECT_EQ(Load(t, m, read), Pair(1, "multi") + Pair(2, "next"));
    const DigidrumSlots& d = read->drums;
    EXPECT_EQ(d.slots[1].length, 5);
    EXPECT_EQ(d.slots[1].volume, 11);
    EXPECT_EQ(read->instruments[1].volume, 11);
    EXPECT_EQ(t.SampleBytes(d.slots[1]), (std::vector<std::uint8_t>{0, 7, 14, 21, 28}));
    // The next instrument begins after the data of all three samples.
    EXPECT_EQ(d.slots[2].length, 4);
    EXPECT_EQ(d.slots[2].volume, 44);
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(4));
}

// Instrument and sample headers state their own sizes, and the reader has to step by those, not by
// fixed ones. With sample headers of 48 bytes, the second header of "w" and the data after both
// would be looked for too early if a fixed 40 were used, and "last" would then come out wrong.
TEST(ReadModuleInstruments, StatedHeaderSizesAreFollowed) {
    XmReader t;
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
    std::optional<Module> read;
    // The first two have no sample and leave slot 1 free, so the number 1 is printed three times
    // before "w" shows 2.
    EXPECT_EQ(Load(t, m, read),
              Pair(1, "e29") + Pair(1, "e263") + Pair(1, "s243") + Pair(2, "w") + Pair(3, "last"));
    const DigidrumSlots& d = read->drums;
    EXPECT_EQ(d.slots[1].length, 6);
    EXPECT_EQ(d.slots[1].volume, 12);
    EXPECT_EQ(t.SampleBytes(d.slots[1]), Ramp(6));
    EXPECT_EQ(d.slots[2].length, 3);
    EXPECT_EQ(d.slots[2].volume, 13);
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(3));
    EXPECT_EQ(d.slots[3].length, 2);
    EXPECT_EQ(d.slots[3].volume, 15);
    EXPECT_EQ(t.SampleBytes(d.slots[3]), Ramp(2));
}

TEST(ReadModuleInstruments, TheVolumeEnvelopeTypeCountsOnlyInsideTheHeader) {
    // The type byte lies at offset 233 of the instrument header: a header of
    // 233 bytes ends just before it, and the byte found there belongs to the
    // sample header (its length, 1, has bit 0 set); a header of 234 holds it.
    struct Case {
        std::uint32_t headerSize;
        bool typeBitSet; // bit 0 set at offset 233 of a header long enough to hold it
        bool envelope;
    } cases[] = {{233, false, false}, {234, false, false}, {234, true, true}, {263, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerSize);
        XmReader t;
        XmModule m = OnePatternModule();
        XmInstrument instrument = Instrument("env", {Sample8(1)});
        instrument.headerSize = c.headerSize;
        m.instruments = {instrument};
        XmLayout layout;
        std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
        const std::size_t typeAt = layout.instrumentHeader[0] + 233;
        // Confirms the layout the cases rest on: with a header of 233 bytes the byte here is the
        // low byte of the sample's length, 1, and with a longer one it is a type byte the builder
        // left at 0.
        ASSERT_EQ(bytes[typeAt], c.headerSize == 233 ? 1 : 0);
        if (c.typeBitSet) {
            bytes[typeAt] |= 1;
        }
        const std::optional<Module> read = t.Read(std::move(bytes));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->instruments[1].volumeEnvelope, c.envelope);
        EXPECT_EQ(read->instruments[1].hasSample, true);
    }
}

// Once the 15 slots are taken, nextFreeSlot stays at 16, and that is the number printed with each
// later name. The messages give the instrument's own number instead, hence 16 and 18. Instrument
// 17 gets no message, as its sample of length 0 has no bytes to lose, but it is not given a slot
// either.
TEST(ReadModuleInstruments, AtMostFifteenSlots) {
    XmReader t;
    XmModule m = OnePatternModule();
    std::string expected;
    for (int i = 1; i <= 15; ++i) {
        m.instruments.push_back(Instrument("s" + std::to_string(i), {Sample8(10)}));
        expected += Pair(i, "s" + std::to_string(i));
    }
    m.instruments.push_back(Instrument("lost", {Sample8(10, 50)}));
    m.instruments.push_back(Instrument("nothing", {Sample8(0)}));
    m.instruments.push_back(Instrument("tail", {Sample8(10, 51)}));
    expected += Pair(16, "lost") + Lines({"  *** Sample #16 left out: no free digidrum slot."}) +
                Pair(16, "nothing") + Pair(16, "tail") +
                Lines({"  *** Sample #18 left out: no free digidrum slot."});
    std::optional<Module> read;
    EXPECT_EQ(Load(t, m, read), expected);
    const DigidrumSlots& d = read->drums;
    EXPECT_EQ(d.nextFreeSlot, 16);
    EXPECT_EQ(d.instrumentSlotMap[15], 15);
    EXPECT_EQ(d.slots[15].length, 10);
    EXPECT_EQ(d.slots[15].name, Padded("s15"));
    EXPECT_EQ(d.instrumentSlotMap[16], 0);
    EXPECT_EQ(d.instrumentSlotMap[17], 0);
    EXPECT_EQ(d.instrumentSlotMap[18], 0);
    // Their volumes still reach the channels.
    EXPECT_TRUE(read->instruments[16].hasSample);
    EXPECT_EQ(read->instruments[16].volume, 50);
    EXPECT_TRUE(read->instruments[17].hasSample);
    EXPECT_EQ(read->instruments[18].volume, 51);
}

// The first case has a third instrument in the file that the count does not cover, so it must stay
// unread. Each volume equals its instrument's number, which lets the last one read be recognised
// below.
TEST(ReadModuleInstruments, TheCountSaysHowManyAreReadUpTo32) {
    struct Case {
        std::size_t written;
        std::uint16_t countField;
        int read; // instruments that print their lines
    } cases[] = {
        {3, 2, 2},
        {33, 32, 32},
        // ReadModule itself never looks beyond instrument 32, even when handed
        // a count the driver would have limited.
        {33, 33, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countField);
        XmReader t;
        XmModule m = OnePatternModule();
        for (std::size_t i = 1; i <= c.written; ++i) {
            m.instruments.push_back(
                Instrument("i" + std::to_string(i), {Sample8(1, static_cast<std::uint8_t>(i))}));
        }
        m.instrumentCountField = c.countField;
        std::string expected;
        for (int i = 1; i <= c.read; ++i) {
            // The printed slot number stops at 16 while the instruments go on to 32; from 16 on
            // each also gets the message that no slot is free.
            expected += Pair(std::min(i, 16), "i" + std::to_string(i));
            if (i > 15) {
                expected += Lines(
                    {"  *** Sample #" + std::to_string(i) + " left out: no free digidrum slot."});
            }
        }
        std::optional<Module> read;
        EXPECT_EQ(Load(t, m, read), expected);
        EXPECT_EQ(read->instruments[static_cast<std::size_t>(c.read)].volume, c.read);
        // With a count of 2, instrument 3 must look as if it were not there. At 32 the reader has
        // reached its own limit, so there is no next instrument to ask about.
        if (c.read < 32) {
            EXPECT_FALSE(read->instruments[static_cast<std::size_t>(c.read) + 1].hasSample);
        }
    }
}

// After 1,000 bytes the store of 1,024 has 24 left, so "b" keeps 24 of its 500. The store is then
// full: "c" loses nothing and prints no message, while "d" loses its single byte and does. Both
// get the offset 1,024, the end of the store, with length 0.
TEST(ReadModuleInstruments, SlotsAreCutToTheSampleMemory) {
    XmReader t("1301"); // 1,300 KB of patterns leave a 1 KB SampleStore
    ASSERT_EQ(t.stores.samples.size, 1024u);
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("a", {Sample8(1000)}), Instrument("b", {Sample8(500)}),
                     Instrument("c", {Sample8(0)}), Instrument("d", {Sample8(1)})};
    std::optional<Module> read;
    EXPECT_EQ(Load(t, m, read), Pair(1, "a") + Pair(2, "b") +
                                    Lines({"  *** Sample #2 cut to fit the sample memory."}) +
                                    Pair(3, "c") + Pair(4, "d") +
                                    Lines({"  *** Sample #4 cut to fit the sample memory."}));
    const DigidrumSlots& d = read->drums;
    EXPECT_EQ(d.slots[1].length, 1000);
    EXPECT_EQ(d.slots[2].length, 24);
    EXPECT_EQ(d.slots[2].storeOffset, 1000);
    EXPECT_EQ(d.slots[3].length, 0);
    EXPECT_EQ(d.slots[3].storeOffset, 1024);
    EXPECT_EQ(d.slots[4].length, 0);
    EXPECT_EQ(d.slots[4].storeOffset, 1024);
    EXPECT_EQ(d.instrumentSlotMap[4], 4); // a slot without bytes is still a slot
    EXPECT_EQ(d.nextFreeSlot, 5);
    EXPECT_EQ(t.SampleBytes(d.slots[1]), Ramp(1000));
    EXPECT_EQ(t.SampleBytes(d.slots[2]), Ramp(24));
}

// The starting state: the first free slot is 1, since 0 stands for no slot.
TEST(ReadModuleInstruments, NoInstrumentsNoDigidrums) {
    XmReader t;
    std::optional<Module> read;
    EXPECT_EQ(Load(t, OnePatternModule(), read), "");
    EXPECT_EQ(read->drums.nextFreeSlot, 1);
    EXPECT_FALSE(read->instruments[1].hasSample);
}

// An instrument's lines are printed once its name has been read and before its sample headers, so
// a cut in the name prints nothing, while any later cut within instrument 1 leaves its lines. The
// last cut falls inside the name of "b", and so "b" does not appear.
TEST(ReadModuleInstruments, AFileThatEndsInsideTheInstrumentsIsAReadFailure) {
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("a", {Sample8(100), Sample8(20)}), Instrument("b")};
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    struct Case {
        const char* what;
        std::size_t cut;
        std::string lines; // printed before the failure
    } cases[] = {
        {"in the first name", layout.instrumentHeader[0] + 10, ""},
        {"in the first sample header", layout.sampleHeader[0][0] + 3, Pair(1, "a")},
        {"in the second sample header", layout.sampleHeader[0][1] + 3, Pair(1, "a")},
        {"in the digidrum's data", layout.sampleData[0][0] + 50, Pair(1, "a")},
        {"in the next instrument", layout.instrumentHeader[1] + 20, Pair(1, "a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmReader t;
        std::vector<std::uint8_t> part(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(c.cut));
        ReadFailure failure = ReadFailureOf([&] { t.Read(part); });
        EXPECT_EQ(failure.code, 100);
        EXPECT_EQ(failure.text, kReadPastEnd);
        EXPECT_EQ(t.TakeOutput(), c.lines);
    }
}

TEST(ReadModuleInstruments, DataThatAreNeverReadMayBeMissing) {
    // Only the first sample's data are read, so the last instrument's second
    // sample may end early.
    XmModule m = OnePatternModule();
    m.instruments = {Instrument("a", {Sample8(100, 7), Sample8(20)})};
    XmLayout layout;
    std::vector<std::uint8_t> bytes = BuildXm(m, &layout);
    // Leaves 5 of the second sample's 20 bytes. Skipping over missing data is no failure by
    // itself; a failure would come from a read after it, and here no further instrument follows.
    bytes.resize(layout.sampleData[0][1] + 5);
    XmReader t;
    std::optional<Module> read = t.Read(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(t.TakeOutput(), Pair(1, "a"));
    EXPECT_EQ(read->drums.slots[1].volume, 7);
    EXPECT_EQ(t.SampleBytes(read->drums.slots[1]), Ramp(100));
}

} // namespace
} // namespace kovax::xm::test
