// The effect numbers of a pattern cell (RowCell::effect) that the converter
// acts on or names: XM stores 0-9 and then the letters A-Z as 10-35. P, S, W
// and Y are commands of this converter's chip, not FastTracker effects.
#pragma once

#include <cstdint>

namespace kovax::effect {

inline constexpr std::uint8_t kArpeggio = 0;
inline constexpr std::uint8_t kPortaUp = 1;
inline constexpr std::uint8_t kPortaDown = 2;
inline constexpr std::uint8_t kTonePorta = 3;
inline constexpr std::uint8_t kVibrato = 4;
inline constexpr std::uint8_t kTonePortaVolumeSlide = 5;
inline constexpr std::uint8_t kVolumeSlide6 = 6;   // 6, sliding with the volume slide's memory
inline constexpr std::uint8_t kVolumeSlide = 10;   // A
inline constexpr std::uint8_t kPositionJump = 11;  // B
inline constexpr std::uint8_t kSetVolume = 12;     // C
inline constexpr std::uint8_t kPatternBreak = 13;  // D
inline constexpr std::uint8_t kExtended = 14;      // E, whose high nibble picks a sub-effect
inline constexpr std::uint8_t kPatternLoop = 0x6;  // E6x, a sub-effect of E
inline constexpr std::uint8_t kPatternDelay = 0xE; // EEx, a sub-effect of E
inline constexpr std::uint8_t kSetSpeed = 15;      // F
inline constexpr std::uint8_t kTimerSynthPrescaler = 25; // P
inline constexpr std::uint8_t kTimerSynthCount = 28;     // S
inline constexpr std::uint8_t kEnvelopeNote = 32;        // W
inline constexpr std::uint8_t kChipSwitch = 34;          // Y
inline constexpr std::uint8_t kLastLetter = 35;          // Z, the largest effect number

// F sets the speed up to this parameter; larger ones set the BPM.
inline constexpr std::uint8_t kLastSpeed = 31;

} // namespace kovax::effect
