// Builds the bytes of an Impulse Tracker module (IT) from a plain description,
// as the XM builder does for Extended modules: in sample mode (cells name
// samples) or, when the description has instruments, in instrument mode with
// the 554-byte instrument headers and their envelopes.
//
// The layout, as Impulse Tracker writes it: the 192-byte header ("IMPM"), the
// order list, the 32-bit offsets of the instruments, the sample headers and the
// patterns; then the instruments, the 80-byte sample headers, the patterns (an
// 8-byte header and the packed rows) and the sample data.
//
// Everything the description says is written as it is: nothing is range-checked
// except what cannot be written at all (a text longer than its field, more
// envelope nodes than a header holds, a cell vector that does not match the
// pattern's size), which throws std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::xmbuild {

inline constexpr std::uint8_t kItNoteOff = 255;     // note value "===": note off
inline constexpr std::uint8_t kItNoteCut = 254;     // note value "^^^": note cut
inline constexpr std::uint8_t kItOrderSkip = 254;   // order entry "+++": skipped
inline constexpr std::uint8_t kItOrderEnd = 255;    // order entry "---": end of song
inline constexpr std::size_t kItChannelSlots = 64;  // channel pan and volume entries
inline constexpr std::size_t kItKeys = 120;         // notes C-0 .. B-9
inline constexpr std::size_t kItEnvelopeNodes = 25; // nodes an envelope holds

// Header flags.
inline constexpr std::uint16_t kItStereo = 0x0001;
inline constexpr std::uint16_t kItUseInstruments = 0x0004; // set by the builder with instruments
inline constexpr std::uint16_t kItLinearSlides = 0x0008;
inline constexpr std::uint16_t kItOldEffects = 0x0010;

// Sample flags.
inline constexpr std::uint8_t kItSampleData = 0x01; // set by the builder when data is stored
inline constexpr std::uint8_t kItSample16Bit = 0x02;
inline constexpr std::uint8_t kItSampleLoop = 0x10;
inline constexpr std::uint8_t kItSampleSustainLoop = 0x20;
inline constexpr std::uint8_t kItSamplePingPong = 0x40;

// Envelope flags.
inline constexpr std::uint8_t kItEnvelopeOn = 0x01;
inline constexpr std::uint8_t kItEnvelopeLoop = 0x02;
inline constexpr std::uint8_t kItEnvelopeSustainLoop = 0x04;

// One cell of a pattern. A cell is written when any part is there.
struct ItCell {
    std::optional<std::uint8_t> note{};   // 0..119 (C-0..B-9, ItNote), kItNoteOff, kItNoteCut
    std::uint8_t instrument = 0;          // instrument, or sample in sample mode; 0 none
    std::optional<std::uint8_t> volume{}; // volume column: 0..64 volume, 128..192 panning, ...
    std::uint8_t command = 0;             // 1..26 for A..Z (A speed, T tempo); 0 none
    std::uint8_t info = 0;                // the command's parameter

    bool operator==(const ItCell&) const = default;
};

// How the cells of a pattern are packed.
enum class ItPacking {
    // As Impulse Tracker packs: a channel's mask byte only where it differs from the
    // channel's last one, and a value equal to the channel's last stored one
    // signalled by its "last value" mask bit instead of being stored again.
    Compact,
    // Every cell with its mask byte and all its values stored.
    MaskEveryCell,
};

struct ItPattern {
    std::uint16_t rows = 64;    // rows of the pattern (Impulse Tracker: 32..200)
    std::uint16_t channels = 4; // cells per row in `cells` (1..64)
    std::vector<ItCell> cells = std::vector<ItCell>(64 * 4); // rows x channels, row-major
    ItPacking packing = ItPacking::Compact;

    // The cell at (row, channel); std::out_of_range outside the pattern.
    ItCell& At(std::size_t row, std::size_t channel);
    const ItCell& At(std::size_t row, std::size_t channel) const;
    void Set(std::size_t row, std::size_t channel, const ItCell& cell) { At(row, channel) = cell; }
};

struct ItSample {
    std::string fileName;           // DOS file name, at most 12 bytes
    std::string name;               // at most 25 bytes and a zero byte
    std::uint8_t globalVolume = 64; // 0..64
    std::uint8_t flags = 0;         // kItSample16Bit, Loop, SustainLoop, PingPong
    std::uint8_t volume = 64;       // default volume, 0..64
    std::uint8_t convert = 0x01;    // bit 0: signed data
    std::uint8_t defaultPan = 32;   // 0..64; bit 7 set: used
    // 8-bit data come from pcm8 and 16-bit data (kItSample16Bit) from pcm16;
    // values in the other vector are refused.
    std::vector<std::int8_t> pcm8;
    std::vector<std::int16_t> pcm16;          // stored little-endian
    std::optional<std::uint32_t> lengthField; // stated length in samples (default: the data's)
    std::uint32_t loopBegin = 0;              // samples
    std::uint32_t loopEnd = 0;                // samples: the first one after the loop
    std::uint32_t c5Speed = 8363;             // playback rate of C-5, Hz
    std::uint32_t sustainBegin = 0;           // samples
    std::uint32_t sustainEnd = 0;             // samples
    std::uint8_t vibratoSpeed = 0;            // 0..64
    std::uint8_t vibratoDepth = 0;            // 0..64
    std::uint8_t vibratoRate = 0;             // 0..64
    std::uint8_t vibratoType = 0;             // 0 sine, 1 ramp down, 2 square, 3 random
};

// One node of an envelope: at `tick` ticks after the note the envelope has
// `value` (volume 0..64, panning and pitch -32..32).
struct ItEnvelopeNode {
    std::int8_t value = 0;
    std::uint16_t tick = 0;

    bool operator==(const ItEnvelopeNode&) const = default;
};

// A volume, panning or pitch envelope. The default (off, no nodes) writes zero bytes.
struct ItEnvelope {
    std::uint8_t flags = 0;                       // kItEnvelopeOn | Loop | SustainLoop
    std::vector<ItEnvelopeNode> nodes{};          // at most 25; the unused places are zero
    std::optional<std::uint8_t> nodeCountField{}; // number-of-nodes byte (default nodes.size())
    std::uint8_t loopBegin = 0;                   // node indexes
    std::uint8_t loopEnd = 0;
    std::uint8_t sustainBegin = 0;
    std::uint8_t sustainEnd = 0;
};

// Keyboard entry: the note a key plays and the sample (1 the first, 0 none).
struct ItKey {
    std::uint8_t note = 0;
    std::uint8_t sample = 0;

    bool operator==(const ItKey&) const = default;
};

struct ItInstrument {
    std::string fileName;           // DOS file name, at most 12 bytes
    std::string name;               // at most 25 bytes and a zero byte
    std::uint8_t newNoteAction = 0; // 0 cut, 1 continue, 2 note off, 3 note fade
    std::uint8_t duplicateCheckType = 0;
    std::uint8_t duplicateCheckAction = 0;
    std::uint16_t fadeout = 0;           // 0..128: after note-off, taken each tick off 1024
    std::uint8_t globalVolume = 128;     // 0..128
    std::uint8_t defaultPan = 32 | 0x80; // 0..64; bit 7 set: not used
    // The sample every key plays, each key playing its own note; `keyboard`
    // overrides the whole table.
    std::uint8_t sample = 0;
    std::optional<std::array<ItKey, kItKeys>> keyboard;
    ItEnvelope volumeEnvelope;
    ItEnvelope panningEnvelope;
    ItEnvelope pitchEnvelope;
};

// All 64 channel entries set to `value`.
constexpr std::array<std::uint8_t, kItChannelSlots> ItAllChannels(std::uint8_t value) {
    std::array<std::uint8_t, kItChannelSlots> all{};
    all.fill(value);
    return all;
}

struct ItModule {
    std::string name;                      // at most 25 bytes and a zero byte
    std::uint8_t highlightMinor = 4;       // rows per beat (editor only)
    std::uint8_t highlightMajor = 16;      // rows per measure (editor only)
    std::vector<std::uint8_t> orders;      // pattern numbers, kItOrderSkip, kItOrderEnd
    std::uint16_t createdWith = 0x0214;    // Impulse Tracker 2.14
    std::uint16_t compatibleWith = 0x0214; // format version; 0200h and later: these instruments
    // Header flags; kItUseInstruments is added when there are instruments.
    std::uint16_t flags = kItStereo | kItLinearSlides;
    std::uint8_t globalVolume = 128; // 0..128
    std::uint8_t mixVolume = 48;     // 0..128
    std::uint8_t initialSpeed = 6;   // ticks per row
    std::uint8_t initialTempo = 125; // BPM: a tick lasts 2.5 / tempo s
    std::uint8_t separation = 128;   // panning separation, 0..128
    std::array<std::uint8_t, kItChannelSlots> channelPan = ItAllChannels(32);    // 0..64, +128 off
    std::array<std::uint8_t, kItChannelSlots> channelVolume = ItAllChannels(64); // 0..64
    std::vector<ItInstrument> instruments; // none: sample mode
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
};

// Where each part of a built module begins, in bytes from the start of the file.
struct ItLayout {
    std::size_t orders = 192;            // the order list
    std::size_t offsets = 0;             // the instrument, sample and pattern offsets
    std::vector<std::size_t> instrument; // per instrument: its header
    std::vector<std::size_t> sample;     // per sample: its header
    std::vector<std::size_t> pattern;    // per pattern: its header
    std::vector<std::size_t> sampleData; // per sample: its data
    std::size_t totalSize = 0;           // size of the whole file
};

// The bytes of the module; fills `layout` when given.
std::vector<std::uint8_t> BuildIt(const ItModule& module, ItLayout* layout = nullptr);

// A pattern of `rows` empty rows of `channels` cells.
ItPattern EmptyItPattern(std::uint16_t rows, std::uint16_t channels = 4);

// The note value of a note name: "C-0" is 0, "C-5" 60, "B-9" 119; "===" note
// off, "^^^" note cut. Anything else throws std::invalid_argument.
std::uint8_t ItNote(std::string_view name);

} // namespace kovax::xmbuild
