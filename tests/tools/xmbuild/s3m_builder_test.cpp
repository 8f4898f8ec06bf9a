/*
 * Checks, byte by byte, the S3M files that BuildS3m makes from an S3mModule. Most tests fill in a
 * module, build it and compare slices of the result with bytes worked out by hand. Where padding
 * decides an offset, an S3mLayout passed by address can bring back the place of each part, which
 * the tests compare with the pointers stored in the file. The rest cover the note parser S3mNote
 * and descriptions that must end in an exception.
 */
#include "tools/xmbuild/file_bytes.h"
#include "xmbuild/s3m_builder.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xmbuild {
namespace {

using test::Bytes;
using test::Le16;
using test::Le32;
using test::Padded;
using test::Slice;
using test::Text;

constexpr std::size_t kHeaderSize = 96; // the order list follows
// Parapointers count in units of this many bytes, so whatever they point to has to start at a
// multiple of it.
constexpr std::size_t kParagraph = 16;

// Leaves all but the sample values at their defaults. The default type is a sample: the instrument
// header test expects 1 there without setting it.
S3mInstrument Instrument(std::vector<std::int8_t> pcm) {
    S3mInstrument instrument;
    instrument.pcm = std::move(pcm);
    return instrument;
}

// The bytes a parapointer at `at` points to, as an offset.
std::size_t Pointed(const Bytes& b, std::size_t at) {
    // A stored word of 7 stands for byte offset 112.
    return std::size_t{Le16(b, at)} * kParagraph;
}

TEST(S3mBuilder, WritesTheSongHeader) {
    S3mModule module;
    module.name = "S3M song";
    module.orders = {0, 1, 0, kS3mOrderEnd};
    module.flags = 0x10;
    module.globalVolume = 48;
    module.initialSpeed = 3;
    module.initialTempo = 150;
    module.instruments = {Instrument({1})};
    module.patterns = {EmptyS3mPattern(), EmptyS3mPattern()};
    const Bytes b = BuildS3m(module);

    EXPECT_EQ(Text(b, 0, 28), Padded("S3M song", 28));
    EXPECT_EQ(b[28], 0x1A);
    EXPECT_EQ(b[29], 16); // Scream Tracker 3 module
    EXPECT_EQ(Le16(b, 30), 0);
    EXPECT_EQ(Le16(b, 32), 4);      // orders
    EXPECT_EQ(Le16(b, 34), 1);      // instruments
    EXPECT_EQ(Le16(b, 36), 2);      // patterns
    EXPECT_EQ(Le16(b, 38), 0x10);   // flags
    EXPECT_EQ(Le16(b, 40), 0x1320); // Scream Tracker 3.20
    EXPECT_EQ(Le16(b, 42), 2);      // unsigned samples
    EXPECT_EQ(Text(b, 44, 4), "SCRM");
    // Global volume, speed and tempo come from the module; the other three bytes are builder
    // defaults, as nothing here sets them.
    EXPECT_EQ(Slice(b, 48, 6), (Bytes{48, 3, 150, 0xB0, 16, 0}));
    EXPECT_EQ(Slice(b, 54, 10), Bytes(10, 0)); // reserved, no special data
    Bytes channels(32, 0xFF);
    channels[0] = 0; // L1
    channels[1] = 8; // R1
    channels[2] = 1; // L2
    channels[3] = 9; // R2
    EXPECT_EQ(Slice(b, 64, 32), channels);
    EXPECT_EQ(Slice(b, kHeaderSize, 4), (Bytes{0, 1, 0, 255}));
    // The instrument's, then the patterns' parapointers, each to a paragraph.
    const std::size_t instrument = Pointed(b, kHeaderSize + 4);
    // The pointer tables follow the four orders: the instrument's word at 100, then the patterns'
    // words at 102 and 104.
    const std::size_t pattern0 = Pointed(b, kHeaderSize + 6);
    const std::size_t pattern1 = Pointed(b, kHeaderSize + 8);
    EXPECT_EQ(instrument, 112u); // 96 + 4 + 6 = 106, rounded up to a paragraph
    // An instrument header takes 80 bytes, five whole paragraphs, so the pattern follows at 192
    // without padding.
    EXPECT_EQ(pattern0, instrument + 80);
    EXPECT_EQ(Le16(b, pattern0), 2 + 64); // the length word and 64 empty rows
    EXPECT_EQ(Slice(b, pattern0 + 2, 64), Bytes(64, 0));
    EXPECT_EQ(pattern1, 272u); // 192 + 66 = 258, rounded up
}

// Channel n gets n / 2, plus 8 if n is odd: channel 5 gets 8 + 2 = 10.
TEST(S3mBuilder, ChannelSettingsAlternateLeftAndRight) {
    struct Case {
        std::uint16_t channels;
        std::vector<std::uint8_t> settings; // the used ones; the rest are FFh
    };
    const Case cases[] = {
        {1, {0}},
        {5, {0, 8, 1, 9, 2}},
        {16, {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        S3mModule module;
        module.channels = c.channels;
        module.orders = {0};
        // The pattern is made for the module's own channel count, because BuildS3m refuses a
        // mismatch.
        module.patterns = {EmptyS3mPattern(c.channels)};
        const Bytes b = BuildS3m(module);
        Bytes expected(32, 0xFF);
        std::copy(c.settings.begin(), c.settings.end(), expected.begin());
        EXPECT_EQ(Slice(b, 64, 32), expected);
    }
    S3mModule module;
    module.orders = {0};
    module.patterns = {EmptyS3mPattern()};
    // Given settings replace the computed ones in all 32 slots, so even slots past the fourth hold
    // 0x80 instead of 0xFF.
    std::array<std::uint8_t, kS3mChannelSlots> given{};
    given.fill(0x80);
    module.channelSettings = given;
    EXPECT_EQ(Slice(BuildS3m(module), 64, 32), Bytes(32, 0x80));
}

TEST(S3mBuilder, WritesTheInstrumentHeaderAndUnsignedData) {
    S3mModule module;
    // The values include both ends of the signed range and both sides of zero: -128 becomes 0x00,
    // -1 becomes 0x7F and 127 becomes 0xFF.
    S3mInstrument instrument = Instrument({0, 127, -128, -1, 5});
    instrument.fileName = "SQUARE.SMP";
    instrument.name = "square wave";
    instrument.loopStart = 1;
    instrument.loopEnd = 4;
    instrument.volume = 40;
    instrument.flags = kS3mLoop;
    instrument.c2spd = 16726;
    module.instruments = {instrument, S3mInstrument{}};
    module.instruments[1].type = 0;
    S3mLayout layout;
    const Bytes b = BuildS3m(module, &layout);

    ASSERT_EQ(layout.instrument.size(), 2u);
    const std::size_t at = layout.instrument[0];
    EXPECT_EQ(at % kParagraph, 0u);
    EXPECT_EQ(Pointed(b, layout.instrumentPointers), at);
    EXPECT_EQ(b[at], 1); // a sample
    EXPECT_EQ(Text(b, at + 1, 12), Padded("SQUARE.SMP", 12));
    // The data's 24-bit parapointer: high byte, then the low word.
    const std::size_t data = (std::size_t{b[at + 13]} << 16 | Le16(b, at + 14)) * kParagraph;
    // The layout holds byte offsets, not paragraph numbers.
    EXPECT_EQ(data, layout.sampleData[0]);
    EXPECT_EQ(Le32(b, at + 16), 5u); // length
    EXPECT_EQ(Le32(b, at + 20), 1u); // loop start
    EXPECT_EQ(Le32(b, at + 24), 4u); // loop end
    EXPECT_EQ(Slice(b, at + 28, 4), (Bytes{40, 0, 0, kS3mLoop}));
    EXPECT_EQ(Le32(b, at + 32), 16726u);
    // The single 1 is the word at offset 40, which stays 0 in the empty instrument.
    EXPECT_EQ(Slice(b, at + 36, 12), (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Text(b, at + 48, 28), Padded("square wave", 28));
    EXPECT_EQ(Text(b, at + 76, 4), "SCRS");
    // Unsigned: each value with its top bit flipped.
    EXPECT_EQ(data % kParagraph, 0u);
    EXPECT_EQ(Slice(b, data, 5), (Bytes{0x80, 0xFF, 0x00, 0x7F, 0x85}));
    // The empty instrument: type 0, no data, no GUS address.
    const std::size_t empty = layout.instrument[1];
    EXPECT_EQ(empty, at + 80);
    EXPECT_EQ(b[empty], 0);
    EXPECT_EQ(Le32(b, empty + 16), 0u);
    EXPECT_EQ(Le16(b, empty + 40), 0u);
    // The empty instrument's data offset is the end of the file, so it adds no bytes there.
    EXPECT_EQ(b.size(), layout.sampleData[1]);

    // Signed data are stored as they are.
    module.sampleFormat = 1;
    // Clears the first build's offsets, so that those read below can come only from the second
    // build.
    layout = S3mLayout{};
    const Bytes s = BuildS3m(module, &layout);
    EXPECT_EQ(Le16(s, 42), 1);
    EXPECT_EQ(Slice(s, layout.sampleData[0], 5), (Bytes{0x00, 0x7F, 0x80, 0xFF, 0x05}));
}

// The low five bits of the channel byte hold the channel; 0x20 announces note and instrument, 0x40
// a volume, 0x80 a command with its info. 0xE0 is thus channel 0 with all three, and a zero byte
// ends the row.
TEST(S3mBuilder, PacksEachCellBehindItsChannelByte) {
    S3mModule module;
    module.orders = {0};
    S3mPattern pattern = EmptyS3mPattern();
    pattern.Set(0, 0, S3mCell{S3mNote("C-4"), 1, 64, 1, 3}); // note, volume, A03
    // Volume is optional: 0 is a real volume and gets written, while an unset one leaves bit 0x40
    // clear.
    pattern.Set(0, 2, S3mCell{.volume = 0});
    // Commands are numbered by letter from A = 1, so T is 20.
    pattern.Set(0, 3, S3mCell{.command = 20, .info = 0x96}); // T96
    pattern.Set(2, 1, S3mCell{.note = kS3mNoteCut});
    // Note and instrument share one bit, so an instrument alone still needs a note byte, filled
    // with kS3mNoNote.
    pattern.Set(63, 3, S3mCell{.instrument = 2});
    module.patterns = {pattern};
    S3mLayout layout;
    const Bytes b = BuildS3m(module, &layout);

    Bytes expected = {
        0xE0, 0x40,        1,    64, 1, 3, // channel 0: note and instrument, volume, command
        0x42, 0,                           // channel 2: volume 0
        0x83, 20,          0x96,           // channel 3: command
        0,                                 // end of row 0
        0,                                 // row 1
        0x21, kS3mNoteCut, 0,              // row 2, channel 1: the note cut, no instrument
        0,
    };
    expected.resize(expected.size() + 60, 0);                  // rows 3 to 62
    expected.insert(expected.end(), {0x23, kS3mNoNote, 2, 0}); // row 63, channel 3
    const std::size_t at = layout.pattern[0];
    // The length word counts itself: 81 packed bytes give 83.
    EXPECT_EQ(Le16(b, at), expected.size() + 2);
    EXPECT_EQ(Slice(b, at + 2, b.size() - at - 2), expected);
}

// Raw data replace the packed cells, and the stated length goes into the file unchecked: it says
// 1000 while the pattern takes only 2 + 3 bytes.
TEST(S3mBuilder, PatternOverridesWriteRawDataAndLength) {
    S3mModule module;
    module.orders = {0};
    S3mPattern pattern = EmptyS3mPattern();
    pattern.rawData = Bytes{0x20, 0x40, 1};
    pattern.lengthField = 1000;
    module.patterns = {pattern};
    S3mLayout layout;
    const Bytes b = BuildS3m(module, &layout);
    EXPECT_EQ(Le16(b, layout.pattern[0]), 1000);
    EXPECT_EQ(Slice(b, layout.pattern[0] + 2, 3), (Bytes{0x20, 0x40, 1}));
    EXPECT_EQ(b.size(), layout.pattern[0] + 5);
}

// The octave is the high nibble and the semitone the low one: A-4 is 4 * 16 + 9 = 0x49.
TEST(S3mBuilder, NoteBytesHoldOctaveAndSemitone) {
    struct Case {
        const char* name;
        std::uint8_t value;
    };
    const Case cases[] = {{"C-0", 0x00}, {"B-0", 0x0B}, {"C-4", 0x40},       {"C#4", 0x41},
                          {"A-4", 0x49}, {"B-7", 0x7B}, {"^^^", kS3mNoteCut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S3mNote(c.name), c.value);
    }
    // Octave 8, a sharp that does not exist, a small letter, a missing dash and the XM key-off
    // name are all refused.
    for (const char* name : {"C-8", "B#3", "c-4", "C4", "==="}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(S3mNote(name), std::invalid_argument);
    }
}

TEST(S3mBuilder, EveryPartBeginsOnAParagraph) {
    S3mModule module;
    module.orders = {0, 1};
    module.instruments = {Instrument({1, 2, 3}), Instrument(std::vector<std::int8_t>(17, 9))};
    S3mPattern busy = EmptyS3mPattern();
    // The empty braces leave the volume unset, so this cell packs into three bytes: channel byte,
    // note and instrument.
    busy.Set(5, 1, S3mCell{S3mNote("D-3"), 2, {}, 0, 0});
    module.patterns = {busy, EmptyS3mPattern()};
    S3mLayout layout;
    const Bytes b = BuildS3m(module, &layout);

    EXPECT_EQ(layout.instrumentPointers, kHeaderSize + 2);
    EXPECT_EQ(layout.patternPointers, kHeaderSize + 2 + 4);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pointed(b, layout.instrumentPointers + 2 * i), layout.instrument[i]);
        EXPECT_EQ(Pointed(b, layout.patternPointers + 2 * i), layout.pattern[i]);
        EXPECT_EQ(layout.sampleData[i] % kParagraph, 0u);
        EXPECT_EQ(Le32(b, layout.instrument[i] + 16), module.instruments[i].pcm.size());
    }
    EXPECT_EQ(layout.pattern[0], layout.instrument[1] + 80);
    EXPECT_EQ(Le16(b, layout.pattern[0]), 2 + 64 + 3);
    // Only a lower bound, since padding may come between the last pattern and the first sample.
    EXPECT_GE(layout.sampleData[0], layout.pattern[1] + 66);
    // Three bytes of data are padded to a full paragraph.
    EXPECT_EQ(layout.sampleData[1], layout.sampleData[0] + 16);
    EXPECT_EQ(Slice(b, layout.sampleData[1], 17), Bytes(17, 0x89));
    EXPECT_EQ(layout.totalSize, b.size());
    // Nothing is padded after the last sample.
    EXPECT_EQ(b.size(), layout.sampleData[1] + 17);
}

// Each fault spoils a copy of one valid module, so the exception can be put down to that fault
// alone.
TEST(S3mBuilder, RefusesDescriptionsItCannotWrite) {
    const std::function<void(S3mModule&)> faults[] = {
        [](S3mModule& m) { m.name = std::string(28, 'x'); },
        [](S3mModule& m) { m.instruments[0].name = std::string(28, 'x'); },
        [](S3mModule& m) { m.instruments[0].fileName = std::string(13, 'x'); },
        [](S3mModule& m) { m.channels = 5; },
        [](S3mModule& m) {
            // The pattern is swapped along with the count, so that the count itself is at fault
            // and not a mismatch, as it is with 5 channels above.
            m.channels = 17;
            m.patterns = {EmptyS3mPattern(17)};
        },
        [](S3mModule& m) {
            m.channels = 0;
            m.patterns = {EmptyS3mPattern(0)};
        },
    };
    S3mModule valid;
    valid.orders = {0};
    valid.instruments = {Instrument({1})};
    valid.patterns = {EmptyS3mPattern()};
    ASSERT_NO_THROW(BuildS3m(valid));
    for (std::size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        S3mModule module = valid;
        faults[i](module);
        EXPECT_THROW(BuildS3m(module), std::invalid_argument);
    }
    // The longest texts accepted: 27 characters in the 28-byte name fields, but all 12 of the file
    // name field.
    S3mModule edges = valid;
    edges.name = std::string(27, 'x');
    edges.instruments[0].name = std::string(27, 'x');
    edges.instruments[0].fileName = std::string(12, 'x');
    EXPECT_NO_THROW(BuildS3m(edges));
    EXPECT_THROW(valid.patterns[0].Set(64, 0, S3mCell{}), std::out_of_range);
    EXPECT_THROW(valid.patterns[0].Set(0, 4, S3mCell{}), std::out_of_range);
}

} // namespace
} // namespace kovax::xmbuild
