// The data that the stages of a conversion hand to one another: pattern cells
// and rows, register frames, the song header, pattern headers, instruments and
// digidrum slots, and what the replay produced. No stage's state lives here,
// only the records that pass between stages; this header needs nothing else
// of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovax {

// Tracker channels a conversion plays: three tone voices and the digidrum channel.
inline constexpr std::size_t kConvertedChannels = 4;
// Registers of the sound chip that a frame holds, R0 to R15.
inline constexpr std::size_t kRegisterCount = 16;

// Limits of what the module reader keeps.
inline constexpr std::size_t kMaxPatterns = 256;       // pattern numbers 0..255
inline constexpr std::uint16_t kMaxRows = 256;         // rows of one pattern
inline constexpr std::size_t kMaxInstruments = 32;     // instruments the reader looks at
inline constexpr std::size_t kMaxSlots = 15;           // digidrum slots, numbered 1..15
inline constexpr std::int32_t kMaxSampleBytes = 32000; // bytes a digidrum keeps
inline constexpr std::size_t kOrderTableBytes = 256;   // order positions 0..255

// Rows a pattern plays that the file does not hold, or holds with no rows:
// FastTracker II plays such a pattern as 64 empty rows, its default pattern
// length. Older trackers save no trailing empty pattern, so their order lists
// name one.
inline constexpr std::uint16_t kEmptyPatternRows = 64;

// The note value of key-off: the voice falls silent by intent.
inline constexpr std::uint8_t kKeyOffNote = 97;

// Frames a YM file of ours holds at most: the 2048 KB FrameStore, 16 bytes a frame.
inline constexpr std::int32_t kMaxFrames = 131072;

// The frame rate a YM3b file always plays at, and the one a YM5 header states
// unless the replay says otherwise.
inline constexpr std::uint16_t kYm3bFrameRate = 50;

// One cell of a pattern row.
struct RowCell {
    std::uint8_t note = 0;       // 0 none, 1..96, kKeyOffNote
    std::uint8_t instrument = 0; // 0 none
    std::uint8_t volume = 0;     // the volume-column byte
    std::uint8_t effect = 0;     // effect number; tracker letters A..Z are 10..35
    std::uint8_t param = 0;      // effect parameter
    bool operator==(const RowCell&) const = default;
};

using Row = std::array<RowCell, kConvertedChannels>;            // channel 0 first
using RegisterFrame = std::array<std::uint8_t, kRegisterCount>; // R0..R15 of one tick

// The song header values of the module.
struct SongInfo {
    std::string moduleName;            // the 20 name bytes as stored, padding included
    std::uint32_t headerSize = 0;      // the song header's size from offset 60, at least 20
    std::uint16_t tempo = 0;           // default ticks per row
    std::uint16_t bpm = 0;             // default beats per minute
    std::uint16_t songLength = 0;      // order positions in use
    std::uint16_t restartPosition = 0; // order position the song loops to
    std::uint16_t channelCount = 0;    // tracker channels
    std::uint16_t patternCount = 0;    // patterns stored in the file
    std::uint16_t instrumentCount = 0; // instruments stored in the file (the reader reads 32)
    std::array<std::uint8_t, kOrderTableBytes> orderTable{}; // pattern number of each position;
                                                             // 0 past the entries the file holds
};

// The header of one XM pattern, as read.
struct PatternHeader {
    std::uint32_t headerLength = 0; // the stored length field
    std::uint8_t packingType = 0;   // stored, not checked
    std::uint16_t rowCount = 0;     // rows decoded, 0..256; 0 for a pattern the file does not hold
    std::uint16_t packedSize = 0;   // bytes of packed cells
};

// What the later stages take from an instrument: the default volume of its
// first sample, which a note with that instrument gives its channel, and what
// of it a YM file cannot carry.
struct InstrumentInfo {
    bool hasSample = false;        // the instrument has at least one sample
    std::uint8_t volume = 0;       // the first sample's default volume as stored
    std::string name;              // the 22 name bytes as stored
    std::uint16_t sampleCount = 0; // samples the instrument holds
    bool volumeEnvelope = false;   // its volume envelope is on
    std::int8_t relativeNote = 0;  // the first sample's relative note, in semitones
    std::int8_t finetune = 0;      // the first sample's finetune, -128..127
    bool sixteenBit = false;       // the first sample holds 16-bit data
    // Where the first sample's data lie in the file, and its loop: for what
    // the report works out of its waveform.
    std::uint64_t dataStart = 0;  // file offset of its data
    std::uint32_t dataBytes = 0;  // bytes of its data
    std::uint32_t loopStart = 0;  // bytes, as stored
    std::uint32_t loopLength = 0; // bytes, as stored
    std::uint8_t loopType = 0;    // 0 none, 1 forward, 2 ping-pong (3 taken as ping-pong)
};

// One digidrum: the first sample of an instrument that has one.
struct SampleSlot {
    std::int32_t length = 0;      // bytes kept, 0..kMaxSampleBytes
    std::uint8_t volume = 0;      // the sample's default volume as stored
    std::string name;             // the instrument's 22 name bytes as stored
    std::int32_t storeOffset = 0; // where its bytes begin in the SampleStore
};

// The digidrum slots and which instrument got which.
struct DigidrumSlots {
    std::array<SampleSlot, kMaxSlots + 1> slots{}; // slots 1..15; entry 0 unused
    std::uint16_t nextFreeSlot = 1;                // one more than the number of filled slots
    std::array<std::uint8_t, kMaxInstruments + 1> instrumentSlotMap{}; // by instrument, 0 none
};

// Which tracker channel each of the converter's four channels takes its cells
// from. A module of four channels gives its own, in order, unless the switch
// CHANNELS chooses. A module may state up to 65,535 channels, so a channel
// number is kept in 32 bits: every channel 0..65534 and kNone fit without a wrap.
struct ChannelChoice {
    static constexpr std::int32_t kNone = -1; // a converter channel without cells
    std::array<std::int32_t, kConvertedChannels> trackerChannel{0, 1, 2, 3}; // or kNone
};

// The part of a cell of a tracker channel left out that still matters: its
// note (for the report) and its speed or pattern break (which act from every
// channel, as the tracker plays them).
struct LeftOutCell {
    std::uint16_t trackerChannel = 0; // the channel it is in
    std::uint8_t note = 0;            // its note, 0 none
    std::uint8_t effect = 0;          // its effect number
    std::uint8_t param = 0;           // its effect parameter
};

// The cells of the channels left out, where they matter: by pattern, then row,
// in tracker channel order. Empty when no channel is left out.
using LeftOutCells = std::vector<std::vector<std::vector<LeftOutCell>>>;

// What the module reader gives the later stages.
struct Module {
    SongInfo song;
    std::array<PatternHeader, kMaxPatterns> patterns{};            // by XM pattern number
    std::array<InstrumentInfo, kMaxInstruments + 1> instruments{}; // by instrument 1..32
    DigidrumSlots drums;
    ChannelChoice channels; // where the converter channels' cells come from
    LeftOutCells leftOut;   // the cells of the other tracker channels that matter
};

// What a replay produced, whichever replay it was: the frames are in the FrameStore.
struct ReplayResult {
    std::int32_t frameCount = 0;   // frames the song lasts
    std::int32_t storedFrames = 0; // frames in the FrameStore: at most kMaxFrames
    std::uint32_t loopFrame = 0;   // first frame of the part the song loops to; 0 when none
    bool restartReached = false;   // the replay came to the part it loops to
    std::uint16_t frameRate = 0;   // frames per second the replay played at
};

} // namespace kovax
