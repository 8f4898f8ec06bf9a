// The module reader: the XM song header, the pattern unpacker and the sample loader.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kovax {
struct Run;
}

namespace kovax::xm {

// The song header values, filled by ReadXmHeader.
struct SongInfo {
    std::string moduleName;       // the 20 name bytes as stored, padding included
    std::uint16_t tempo = 0;      // ticks per row; the song walker changes it on a speed effect
    std::uint16_t bpm = 0;        // default beats per minute
    std::uint16_t songLength = 0; // order positions in use
    std::uint16_t restartPosition = 0; // order position the song loops to
    std::uint16_t channelCount = 0;    // tracker channels
    std::uint16_t patternCount = 0;    // patterns stored in the file
    std::uint16_t instrumentCount = 0; // instruments stored in the file (the driver caps it at 32)
    std::array<std::uint8_t, 256> orderTable{}; // pattern number of each order position
};

// The header of one XM pattern, as read.
struct PatternHeader {
    std::uint32_t headerLength = 0; // the stored length field; the data always follow 9 bytes on
    std::uint8_t packingType = 0;   // stored, not checked
    std::uint16_t rowCount = 0;     // rows decoded; 0 for a pattern the file does not hold
    std::uint16_t packedSize = 0;   // bytes of packed cells
};

// One digidrum: the first sample of an instrument that has one.
struct SampleSlot {
    std::int32_t length = 0;      // bytes kept, 0..32000
    std::uint8_t volume = 0;      // the sample's default volume as stored
    std::string name;             // the instrument's 22 name bytes as stored
    std::int32_t storeOffset = 0; // where its bytes begin in the SampleStore
};

inline constexpr std::size_t kMaxInstruments = 32; // instruments the reader looks at
inline constexpr std::size_t kMaxSlots = 15;       // digidrum slots

// What the module reader keeps of the module.
struct ModuleData {
    SongInfo song;
    std::array<PatternHeader, 256> patterns{};     // by XM pattern number
    std::uint32_t instrumentStart = 0;             // file offset of the first instrument header
    std::array<SampleSlot, kMaxSlots + 1> slots{}; // slots 1..15; entry 0 unused
    std::uint16_t nextFreeSlot = 0;                // one more than the number of filled slots
    std::array<std::uint8_t, kMaxInstruments + 1>
        instrumentSlotMap{}; // slot of instrument 1..32, 0 none
    // First-sample volume of instrument 1..32, for instruments that have a sample
    // whether or not they got a slot (channel volumes come from here).
    std::array<std::uint8_t, kMaxInstruments + 1> instrumentVolume{};
    std::array<bool, kMaxInstruments + 1> instrumentHasSample{};
};

// Layout of the XM song header.
inline constexpr std::size_t kIdTextBytes = 17; // "Extended module: "
inline constexpr std::size_t kModuleNameBytes = 20;
inline constexpr std::uint64_t kSongFieldsOffset = 64;    // song length .. BPM, eight 16-bit words
inline constexpr std::uint64_t kFirstPatternOffset = 336; // 60 + a header size of 276

// Limits of what the reader holds.
inline constexpr std::uint16_t kMaxPatterns = 256;
inline constexpr std::uint16_t kMaxRows = 256;
inline constexpr std::uint32_t kPackedBufferBytes = 18192;
inline constexpr std::int32_t kMaxSampleBytes = 32000;

// True when the file carries the XM identification text; SongInfo is then filled.
bool ReadXmHeader(Run& run, const std::string& name);

// What UnpackPatterns found.
enum class UnpackResult {
    Done,          // every pattern is in the PatternStore
    InvalidModule, // a count or size beyond what the reader holds; the run reports it
};

UnpackResult UnpackPatterns(Run& run, const std::string& name);

void LoadSamples(Run& run, const std::string& name);

} // namespace kovax::xm
