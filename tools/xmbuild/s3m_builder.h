// Builds the bytes of a Scream Tracker 3 module (S3M) from a plain description,
// as the XM builder does for Extended modules.
//
// The layout, as Scream Tracker writes it: the 96-byte header ("SCRM" at 44),
// the order list, the instruments' and then the patterns' parapointers (16-bit
// offsets in 16-byte paragraphs); then the 80-byte instrument headers, the
// packed patterns and the sample data, each beginning on a paragraph.
//
// Everything the description says is written as it is: nothing is range-checked
// except what cannot be written at all (a text longer than its field, a cell
// vector that does not match the pattern's size, a part beyond the reach of a
// parapointer), which throws std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::xmbuild {

inline constexpr std::uint8_t kS3mNoNote = 255;     // note byte of a cell without a note
inline constexpr std::uint8_t kS3mNoteCut = 254;    // note byte "^^": note cut
inline constexpr std::uint8_t kS3mOrderSkip = 254;  // order entry "+++": skipped
inline constexpr std::uint8_t kS3mOrderEnd = 255;   // order entry "---": end of song
inline constexpr std::uint8_t kS3mLoop = 0x01;      // instrument flag bit 0: the sample loops
inline constexpr std::uint16_t kS3mRows = 64;       // rows of every pattern
inline constexpr std::size_t kS3mChannelSlots = 32; // channel settings in the header

// One cell of a pattern. A cell is written when any part is there.
struct S3mCell {
    // Octave in the high nibble, semitone (0..11) in the low: C-4 is 40h (S3mNote).
    std::uint8_t note = kS3mNoNote;
    std::uint8_t instrument = 0;          // 1 is the first; 0 none
    std::optional<std::uint8_t> volume{}; // volume column, 0..64
    std::uint8_t command = 0;             // 1..26 for A..Z (A speed, T tempo); 0 none
    std::uint8_t info = 0;                // the command's parameter

    bool operator==(const S3mCell&) const = default;
};

struct S3mPattern {
    std::uint16_t channels = 4; // cells per row; must match the module's channel count
    std::vector<S3mCell> cells = std::vector<S3mCell>(kS3mRows * 4); // 64 rows x channels
    // Written verbatim as the packed data (after the length word) in place of the cells.
    std::optional<std::vector<std::uint8_t>> rawData;
    // The length word (default: the bytes of the packed pattern, the word included).
    std::optional<std::uint16_t> lengthField;

    // The cell at (row, channel); std::out_of_range outside the pattern.
    S3mCell& At(std::size_t row, std::size_t channel);
    const S3mCell& At(std::size_t row, std::size_t channel) const;
    void Set(std::size_t row, std::size_t channel, const S3mCell& cell) { At(row, channel) = cell; }
};

// A sampled (PCM) instrument.
struct S3mInstrument {
    std::uint8_t type = 1;        // 1 sample; 0 empty
    std::string fileName;         // DOS file name, at most 12 bytes
    std::string name;             // at most 27 bytes and a zero byte
    std::vector<std::int8_t> pcm; // 8-bit signed values; stored as the module's format says
    std::optional<std::uint32_t> lengthField; // stated length in bytes (default: the data's)
    std::uint32_t loopStart = 0;              // bytes
    std::uint32_t loopEnd = 0;                // bytes: the first byte after the loop
    std::uint8_t volume = 64;                 // 0..64
    std::uint8_t flags = 0;                   // kS3mLoop
    std::uint32_t c2spd = 8363;               // playback rate of C-4, Hz
    // The GUS-address word of the player's in-memory fields (offset 40). Default as
    // Scream Tracker writes it with the SoundBlaster driver: 1 for a sample with
    // data, 0 for none (players take a file without it for another tracker's).
    std::optional<std::uint16_t> gusAddressField;
};

struct S3mModule {
    std::string name; // at most 27 bytes and a zero byte
    // Pattern numbers, kS3mOrderSkip, kS3mOrderEnd; written as given (Scream Tracker
    // keeps an even count, ending in kS3mOrderEnd).
    std::vector<std::uint8_t> orders;
    std::uint16_t flags = 0;               // song flags
    std::uint16_t trackerVersion = 0x1320; // Scream Tracker 3.20
    std::uint16_t sampleFormat = 2;        // 1 signed, 2 unsigned sample data
    std::uint8_t globalVolume = 64;        // 0..64
    std::uint8_t initialSpeed = 6;         // ticks per row
    std::uint8_t initialTempo = 125;       // BPM: a tick lasts 2.5 / tempo s
    std::uint8_t masterVolume = 0xB0;      // bit 7 stereo
    // Ultra click removal (GUS voices). Scream Tracker 3.20 writes 16, 24 or 32
    // (and players take 0 for another tracker's file).
    std::uint8_t ultraClickRemoval = 16;
    std::uint16_t channels = 4; // channels in use, 1..16
    // The 32 channel-setting bytes. Default: the first `channels` alternate left and
    // right (L1 R1 L2 R2 ..., as Scream Tracker sets a new song), the rest FFh (unused).
    std::optional<std::array<std::uint8_t, kS3mChannelSlots>> channelSettings;
    std::vector<S3mInstrument> instruments;
    std::vector<S3mPattern> patterns;
};

// Where each part of a built module begins, in bytes from the start of the file.
struct S3mLayout {
    std::size_t orders = 96;             // the order list
    std::size_t instrumentPointers = 0;  // the instruments' parapointers
    std::size_t patternPointers = 0;     // the patterns' parapointers
    std::vector<std::size_t> instrument; // per instrument: its header
    std::vector<std::size_t> pattern;    // per pattern: its length word
    std::vector<std::size_t> sampleData; // per instrument: its data
    std::size_t totalSize = 0;           // size of the whole file
};

// The bytes of the module; fills `layout` when given.
std::vector<std::uint8_t> BuildS3m(const S3mModule& module, S3mLayout* layout = nullptr);

// A pattern of 64 empty rows of `channels` cells.
S3mPattern EmptyS3mPattern(std::uint16_t channels = 4);

// The note byte of a note name: "C-4" is 40h, "C#4" 41h, "B-7" 7Bh; "^^^" is
// the note cut. Anything else throws std::invalid_argument.
std::uint8_t S3mNote(std::string_view name);

} // namespace kovax::xmbuild
