// The conversion engine: the song walker, the channel effects, the frame
// composer, the digidrum timer and the lookup tables.
#pragma once

#include "storage/storage.h"

#include <array>
#include <cstdint>

namespace kovax {
struct Run;
}

namespace kovax::engine {

using storage::RegisterFrame;
using storage::Row;
using storage::RowCell;

// The replay state of one tracker channel. Nothing resets it during the song
// except envelopeOn (before the first row) and, under OLDMODVIB, vibratoPos.
struct ChannelState {
    std::uint16_t note = 0;        // last note given (1..97); the arpeggio's base note
    std::uint16_t period = 0;      // tone period before the vibrato offset, 0..table entry 0
    std::int16_t volume = 0;       // XM scale (64 full); wraps at 16 bits, no upper bound
    std::uint16_t portaTarget = 0; // period at which a tone portamento stops
    std::int16_t vibratoPos = 0;   // vibrato position, -31..31 between ticks
    bool envelopeOn = false;       // the voice plays with the chip's envelope
    std::array<std::uint8_t, 256> effectMemory{}; // last parameter by effect number (0xE0+x for Ex)
};

// Values of the chip-command effects; any voice channel may set them on tick 0.
struct ChipCommandState {
    std::uint8_t envelopeNote = 0;        // W: index into EnvelopePeriodTable for R11
    std::uint8_t timerSynthVoice = 0;     // Y Cx: low two bits go to R1 bits 4-5
    std::uint8_t timerSynthPrescaler = 0; // P: low three bits go to R6 bits 5-7
    std::uint8_t timerSynthCount = 0;     // S: R14
};

// The song walker's position in the song.
struct WalkerState {
    std::int32_t frameCounter = 0;  // frames produced so far; the number of the next frame
    std::uint8_t position = 0;      // current order position
    std::uint8_t pattern = 0;       // pattern of the current position
    std::uint8_t row = 0;           // current row
    std::uint8_t tick = 0;          // current tick of the row
    std::uint32_t nextRowStart = 0; // row the next pattern begins at (low 8 bits read)
    Row rowBuffer{};                // the row being played, channel 0 first
};

// The frame under construction and the digidrum timer setting.
struct ComposerState {
    RegisterFrame frame{};               // never cleared: each frame starts from the last
    std::uint8_t voiceIndex = 0;         // voice channels composed in this tick
    std::int32_t drumPrescalerIndex = 0; // timer control value of the last digidrum start
    std::int32_t drumTimerCount = 0;     // timer count of the last digidrum start
};

// Everything the engine keeps during the replay.
struct EngineState {
    std::array<ChannelState, 4> channels{}; // by tracker channel
    ChipCommandState chip;
    std::int16_t vibratoOffset = 0; // period offset of the vibrato for the channel in hand
    WalkerState walker;
    ComposerState composer;
    std::int32_t storedFrames = 0; // frames that went into the FrameStore (at most its capacity)
};

void ReplaySong(Run& run);

void ProcessFirstTick(Run& run, std::uint8_t channel, const RowCell& cell);
void ProcessLaterTick(Run& run, std::uint8_t channel, const RowCell& cell);
void ApplyArpeggio(Run& run, std::uint8_t channel, const RowCell& cell, std::uint8_t tick);

void BeginVoiceTurn(Run& run);
void ComposeVoice(Run& run, std::uint8_t channel);
void ComposeFrame(Run& run, bool firstTick, const RowCell& drumCell);

} // namespace kovax::engine
