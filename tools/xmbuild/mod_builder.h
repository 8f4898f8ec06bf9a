// Builds the bytes of a ProTracker module (MOD: 31 samples, "M.K." for four
// channels, "6CHN", "8CHN" and the like for other counts) from a plain
// description, as the XM builder does for Extended modules.
//
// The layout: a 20-byte title; 31 sample headers of 30 bytes (name, length in
// words, finetune, volume, loop start and loop length in words, big-endian);
// the song length and restart bytes at 950 and 951; the 128-entry order table
// at 952; the channel tag at 1080; from 1084 the patterns, 64 rows of 4-byte
// cells each; then the sample data, 8-bit signed, in sample order.
//
// Everything the description says is written as it is: nothing is range-checked
// except what cannot be written at all (a text longer than its field, a value
// wider than its bits, a cell vector that does not match the pattern's size),
// which throws std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovax::xmbuild {

inline constexpr std::size_t kModSampleSlots = 31; // sample headers in the file
inline constexpr std::uint16_t kModRows = 64;      // rows of every pattern
inline constexpr std::uint8_t kModNoRestart = 127; // restart byte as ProTracker writes it

// One cell of a pattern. 0 in a field means "empty".
struct ModCell {
    std::uint8_t note = 0;   // 1..36: C-1..B-3 (ModNote), written as its ProTracker period
    std::uint8_t sample = 0; // sample number, 1 is the first (8 bits: 4 in each of two nibbles)
    std::uint8_t effect = 0; // effect number 0..15
    std::uint8_t param = 0;  // effect parameter
    // The 12-bit period written in place of the note's (any value, also one off the table).
    std::optional<std::uint16_t> period{};

    bool operator==(const ModCell&) const = default;
};

struct ModPattern {
    std::uint16_t channels = 4; // cells per row in `cells`; must match the module's channel count
    std::vector<ModCell> cells = std::vector<ModCell>(kModRows * 4); // 64 rows x channels

    // The cell at (row, channel); std::out_of_range outside the pattern.
    ModCell& At(std::size_t row, std::size_t channel);
    const ModCell& At(std::size_t row, std::size_t channel) const;
    void Set(std::size_t row, std::size_t channel, const ModCell& cell) { At(row, channel) = cell; }
};

struct ModSample {
    std::string name;             // at most 22 bytes, padded with zero bytes
    std::vector<std::int8_t> pcm; // 8-bit signed values; an odd count gets one zero byte more
    std::optional<std::uint16_t> lengthField; // stated length in words (default: the data's)
    std::int8_t finetune = 0;                 // -8..7, stored as the low nibble of its byte
    std::uint8_t volume = 64;                 // 0..64
    std::uint16_t loopStart = 0;              // words
    std::uint16_t loopLength = 1;             // words; 1 is ProTracker's "no loop"
};

struct ModModule {
    std::string title;                      // at most 20 bytes, padded with zero bytes
    std::vector<ModSample> samples;         // at most 31; the slots after them are written empty
    std::optional<std::uint8_t> songLength; // byte 950 (default orders.size())
    std::uint8_t restart = kModNoRestart;   // byte 951; below 127 NoiseTracker's restart position
    std::vector<std::uint8_t> orders;       // at most 128 entries, the rest zero
    std::uint16_t channels = 4;             // cells per row
    // The tag at 1080 (4 bytes). Default from the channel count: 4 "M.K.", 1 to 9
    // "<n>CHN" (6CHN, 8CHN), 10 to 99 "<nn>CH" (10CH, 32CH).
    std::optional<std::string> tag;
    // All written, in order. The players take the pattern count from the highest
    // entry of the whole order table, so that entry + 1 patterns belong here.
    std::vector<ModPattern> patterns;
};

// Where each part of a built module begins, in bytes from the start of the file.
struct ModLayout {
    std::vector<std::size_t> pattern;    // per pattern (the first at 1084)
    std::vector<std::size_t> sampleData; // per sample slot (31), where its data would begin
    std::size_t totalSize = 0;           // size of the whole file
};

// The bytes of the module; fills `layout` when given.
std::vector<std::uint8_t> BuildMod(const ModModule& module, ModLayout* layout = nullptr);

// A pattern of 64 empty rows of `channels` cells.
ModPattern EmptyModPattern(std::uint16_t channels = 4);

// The cell note of a ProTracker note name: "C-1" is 1, "C-2" 13, "B-3" 36.
// Anything else throws std::invalid_argument.
std::uint8_t ModNote(std::string_view name);

// The ProTracker period (finetune 0) of a cell note 1..36: C-1 856, C-2 428,
// B-3 113. std::out_of_range for any other value.
std::uint16_t ModPeriod(std::uint8_t note);

} // namespace kovax::xmbuild
