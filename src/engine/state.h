// The replay state: one record per tracker channel, the chip-command values,
// and the frame under construction. Nothing of it outlives ReplaySong.
#pragma once

#include "engine/drum_timer.h"
#include "engine/engine.h"

#include <array>
#include <cstdint>

namespace kovax::engine {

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

// The frame under construction and the digidrum timer setting.
struct ComposerState {
    RegisterFrame frame{};               // never cleared: each frame starts from the last
    std::int32_t drumPrescalerIndex = 0; // timer control value of the last digidrum start
    std::int32_t drumTimerCount = 0;     // timer count of the last digidrum start
    DrumTimerMemo drumTimers;            // timer settings found so far, by wanted rate
};

// R13 when no voice channel's turn set an envelope shape.
inline constexpr std::uint8_t kNoEnvelopeShape = 0xFF;

// What one voice channel's effect step hands to the composer.
struct VoiceTurn {
    std::int16_t vibratoOffset = 0;                // period offset of the vibrato on this tick
    std::uint8_t envelopeShape = kNoEnvelopeShape; // R13 as this turn leaves it
};

// What the effect steps read besides the channel and its cell.
struct EffectRules {
    bool useAltPitchTable = false; // the pitch table in use
    bool modVibrato = false;       // reset the vibrato on tick 0
    const std::array<InstrumentInfo, kMaxInstruments + 1>& instruments; // volumes by number
};

} // namespace kovax::engine
