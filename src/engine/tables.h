// The constant tables of the conversion engine: tone and envelope periods by
// note, the vibrato half-sine, the LOGVOL volume curve, the MC68901 timer clock
// and divisors, and the Amiga periods behind the digidrum replay rate. All are
// fixed at build time; callers keep their indices inside each table's range.
#pragma once

#include <array>
#include <cstdint>

namespace kovax::engine {

// The YM file states a 2 MHz chip clock. A tone period p sounds at
// 2,000,000 / (16 * p) Hz; an envelope period e repeats at 2,000,000 / (256 * e) Hz.
// Both pitch tables are indexed by the XM note value itself (1 = the lowest C
// of a module takes entry 1), entry 0 is the C of about 32.70 Hz and entry 45
// the A of 440 Hz. Entries 96 to 127 are 0: 97 is the key-off note and no
// higher note has a tone; the portamentos use entries 0 and 127 as limits.

// Tone periods by note, the table used unless the alternative one is chosen.
// Over entries 0 to 16 it is up to 3 periods off the exact scale; from 17 on it
// matches AltPitchTable except at 20, 32, 37 and 44, where it is one higher.
// clang-format off
inline constexpr std::array<std::uint16_t, 128> DefaultPitchTable{
    3819, 3608, 3403, 3212, 3034, 2864, 2705, 2550, 2409, 2273, 2144, 2026, //  0 to 11
    1912, 1804, 1701, 1608, 1517, 1431, 1351, 1275, 1204, 1136, 1072, 1012, // 12 to 23
     955,  901,  851,  803,  758,  715,  675,  637,  602,  568,  536,  506, // 24 to 35
     477,  451,  425,  401,  379,  357,  337,  318,  301,  284,  268,  253, // 36 to 47
     238,  225,  212,  200,  189,  178,  168,  159,  150,  142,  134,  126, // 48 to 59
     119,  112,  106,  100,   94,   89,   84,   79,   75,   71,   67,   63, // 60 to 71
      59,   56,   53,   50,   47,   44,   42,   39,   37,   35,   33,   31, // 72 to 83
      29,   28,   26,   25,   23,   22,   21,   19,   18,   17,   16,   15, // 84 to 95
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, // 96 to 107
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, // 108 to 119
       0,    0,    0,    0,    0,    0,    0,    0,                         // 120 to 127
};
// clang-format on

// Tone periods by note on the exact equal-tempered scale ("Torvik's frequency
// table" on the usage screen): entry n = floor(2,000,000 / 16 / (440 * 2^((n - 45) / 12))).
// clang-format off
inline constexpr std::array<std::uint16_t, 128> AltPitchTable{
    3822, 3607, 3405, 3214, 3033, 2863, 2702, 2551, 2407, 2272, 2145, 2024, //  0 to 11
    1911, 1803, 1702, 1607, 1516, 1431, 1351, 1275, 1203, 1136, 1072, 1012, // 12 to 23
     955,  901,  851,  803,  758,  715,  675,  637,  601,  568,  536,  506, // 24 to 35
     477,  450,  425,  401,  379,  357,  337,  318,  300,  284,  268,  253, // 36 to 47
     238,  225,  212,  200,  189,  178,  168,  159,  150,  142,  134,  126, // 48 to 59
     119,  112,  106,  100,   94,   89,   84,   79,   75,   71,   67,   63, // 60 to 71
      59,   56,   53,   50,   47,   44,   42,   39,   37,   35,   33,   31, // 72 to 83
      29,   28,   26,   25,   23,   22,   21,   19,   18,   17,   16,   15, // 84 to 95
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, // 96 to 107
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, // 108 to 119
       0,    0,    0,    0,    0,    0,    0,    0,                         // 120 to 127
};
// clang-format on

// Envelope periods by the note of effect W (index 0 to 63); the register pair
// gets the entry as its low byte and 0 as its high byte. Entries 0 to 47 repeat
// the sawtooth at the pitch of the same pitch-table entry, to within 1.5
// periods; from 48 on the entries only count down by one, 15 to 0.
// clang-format off
inline constexpr std::array<std::uint8_t, 64> EnvelopePeriodTable{
    240, 226, 212, 200, 190, 178, 168, 158, //  0 to 7
    150, 142, 134, 126, 120, 113, 106, 100, //  8 to 15
     95,  89,  84,  79,  75,  71,  67,  63, // 16 to 23
     60,  56,  53,  50,  47,  45,  42,  40, // 24 to 31
     38,  36,  34,  32,  30,  28,  27,  25, // 32 to 39
     24,  22,  21,  20,  19,  18,  17,  16, // 40 to 47
     15,  14,  13,  12,  11,  10,   9,   8, // 48 to 55
      7,   6,   5,   4,   3,   2,   1,   0, // 56 to 63
};
// clang-format on

// Vibrato amplitude by position modulo 32: entry k = floor(255 * sin(pi * k / 32)).
// Only a half wave; the vibrato position gives the sign.
// clang-format off
inline constexpr std::array<std::uint8_t, 32> VibratoSine{
      0,  24,  49,  74,  97, 120, 141, 161, //  0 to 7
    180, 197, 212, 224, 235, 244, 250, 253, //  8 to 15
    255, 253, 250, 244, 235, 224, 212, 197, // 16 to 23
    180, 161, 141, 120,  97,  74,  49,  24, // 24 to 31
};
// clang-format on

// Chip volume (0 to 15) by channel volume / 4 (index 0 to 16), used in place of
// the straight division when LOGVOL is on: quiet channels are lifted steeply,
// and everything from channel volume 52 up is full volume.
// clang-format off
inline constexpr std::array<std::uint8_t, 17> LogVolumeTable{
    0, 3, 6, 8, 10, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 15, 15,
};
// clang-format on

// Input clock of the MC68901 timers, in Hz.
inline constexpr std::int32_t MfpClock = 2457600;

// MC68901 timer clock divisor by control value (0 to 7). Control value 0 stops
// the timer; the digidrum search uses 1 to 7.
inline constexpr std::array<std::int32_t, 8> MfpPrescalers{0, 4, 10, 16, 50, 64, 100, 200};

// Amiga period by note value modulo 12: entry 0 is the B below the C of entry 1,
// entries 1 to 11 are C up to A sharp. These are the fine-tune-0 periods; the
// conversion has no use for the other seven fine-tune rows.
inline constexpr std::array<std::uint16_t, 12> AmigaPeriodTable{907, 856, 808, 762, 720, 678,
                                                                640, 604, 570, 538, 508, 480};

// The tone period of a note, from AltPitchTable when `useAltPitchTable` is set,
// else from DefaultPitchTable. Indices above 127 give 0, the same as the
// key-off note: callers form indices in 8 bits (note + arpeggio, modulo 256)
// and may land there.
std::uint16_t NotePeriod(bool useAltPitchTable, std::uint8_t index);

} // namespace kovax::engine
