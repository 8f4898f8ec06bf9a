// The effect table: one entry per effect number, E sub-effect and range of
// volume-column bytes.
#include "engine/effect_table.h"

#include "engine/effect_steps.h"
#include "model/effect_numbers.h"

#include <array>

namespace kovax::engine {

namespace {

using effect::kExtended;
using effect::kLastLetter;
using namespace steps;
using enum EffectFate;

// By effect number 0 to 35 (0-9, then the letters A-Z).
constexpr std::array<EffectEntry, kLastLetter + 1> kEffects{{
    {"arpeggio", Arpeggio, Arpeggio, Converted, kTrackerPlays},                       // 0
    {"portamento up", RememberPortaUp, PortamentoUp, Converted, kTrackerPlays},       // 1
    {"portamento down", RememberPortaDown, PortamentoDown, Converted, kTrackerPlays}, // 2
    {"tone portamento", RememberTonePorta, TonePortamento, Converted,
     kTonePortamento | kTrackerPlays},                            // 3
    {"vibrato", StartVibrato, Vibrato, Converted, kTrackerPlays}, // 4
    {"tone portamento and volume slide", RememberTonePorta, TonePortaVolumeSlide, Converted,
     kTonePortamento | kTrackerPlays}, // 5
    // 6: the volume slide acts, the vibrato does not.
    {"vibrato and volume slide", RememberVolumeSlide, VolumeSlide, Part, kTrackerPlays}, // 6
    {"tremolo", nullptr, nullptr, NotConverted, kTrackerPlays},                          // 7
    {"set panning", nullptr, nullptr, NotConverted, 0},                                  // 8
    {"sample offset", nullptr, nullptr, NotConverted, 0},                                // 9
    {"volume slide", RememberVolumeSlide, VolumeSlide, Converted, kTrackerPlays},        // A
    {"position jump", nullptr, nullptr, NotConverted, kTrackerPlays},                    // B
    {"set volume", SetVolume, nullptr, Converted, kTrackerPlays},                        // C
    // D and F act through the walker, from every channel.
    {"pattern break", nullptr, nullptr, Converted, kDrumChannelTiming | kTrackerPlays}, // D
    // E: never given out; EffectOf gives the sub-effect's entry.
    {"extended", nullptr, nullptr, NotConverted, 0},                                // E
    {"set speed", nullptr, nullptr, Converted, kDrumChannelTiming | kTrackerPlays}, // F
    {"set global volume", nullptr, nullptr, NotConverted, kTrackerPlays},           // G
    {"global volume slide", nullptr, nullptr, NotConverted, kTrackerPlays},         // H
    {"", nullptr, nullptr, NotConverted, 0},                                        // I
    {"", nullptr, nullptr, NotConverted, 0},                                        // J
    {"key off", nullptr, nullptr, NotConverted, kTrackerPlays},                     // K
    {"set envelope position", nullptr, nullptr, NotConverted, kTrackerPlays},       // L
    {"", nullptr, nullptr, NotConverted, 0},                                        // M
    {"", nullptr, nullptr, NotConverted, 0},                                        // N
    {"", nullptr, nullptr, NotConverted, 0},                                        // O
    {"timer-synth prescaler", TimerSynthPrescaler, nullptr, Converted, 0},          // P
    {"", nullptr, nullptr, NotConverted, 0},                                        // Q
    {"multi retrig note", nullptr, nullptr, NotConverted, kTrackerPlays},           // R
    {"timer-synth count", TimerSynthCount, nullptr, Converted, 0},                  // S
    {"tremor", nullptr, nullptr, NotConverted, kTrackerPlays},                      // T
    {"", nullptr, nullptr, NotConverted, 0},                                        // U
    {"", nullptr, nullptr, NotConverted, 0},                                        // V
    {"envelope note", EnvelopeNote, nullptr, Converted, 0},                         // W
    {"extra fine portamento", nullptr, nullptr, NotConverted, kTrackerPlays},       // X
    {"chip switch", ChipSwitch, nullptr, Converted, 0},                             // Y
    {"", nullptr, nullptr, NotConverted, 0},                                        // Z
}};

// By the sub-effect of E, 0 to F.
constexpr std::array<EffectEntry, 16> kExtendedEffects{{
    {"set filter", nullptr, nullptr, NotConverted, 0},                             // E0
    {"fine portamento up", FinePortaUp, nullptr, Converted, kTrackerPlays},        // E1
    {"fine portamento down", FinePortaDown, nullptr, Converted, kTrackerPlays},    // E2
    {"glissando control", nullptr, nullptr, NotConverted, kTrackerPlays},          // E3
    {"vibrato control", nullptr, nullptr, NotConverted, kTrackerPlays},            // E4
    {"set finetune", nullptr, nullptr, NotConverted, kTrackerPlays},               // E5
    {"pattern loop", nullptr, nullptr, NotConverted, kTrackerPlays},               // E6
    {"tremolo control", nullptr, nullptr, NotConverted, kTrackerPlays},            // E7
    {"set panning", nullptr, nullptr, NotConverted, 0},                            // E8
    {"retrig note", nullptr, nullptr, NotConverted, kTrackerPlays},                // E9
    {"fine volume slide up", FineVolumeUp, nullptr, Converted, kTrackerPlays},     // EA
    {"fine volume slide down", FineVolumeDown, nullptr, Converted, kTrackerPlays}, // EB
    {"note cut", nullptr, nullptr, NotConverted, kTrackerPlays},                   // EC
    {"note delay", nullptr, nullptr, NotConverted, kTrackerPlays},                 // ED
    {"pattern delay", nullptr, nullptr, NotConverted, kTrackerPlays},              // EE
    {"", nullptr, nullptr, NotConverted, 0},                                       // EF
}};

// Effect numbers past Z.
constexpr EffectEntry kNoEffect{"", nullptr, nullptr, NotConverted, 0};

// The volume column, in order of its bytes; bytes that command nothing count
// as converted, as there is nothing of them to carry.
constexpr std::array<VolumeCommandEntry, 13> kVolumeCommands{{
    {0x00, 0x0F, "", nullptr, nullptr, Converted, true},
    {0x10, 0x50, "set volume", ColumnSetVolume, nullptr, Converted, true},
    {0x51, 0x5F, "", nullptr, nullptr, Converted, true},
    {0x60, 0x6F, "volume slide down", nullptr, ColumnSlideDown, Converted, true},
    {0x70, 0x7F, "volume slide up", nullptr, ColumnSlideUp, Converted, true},
    {0x80, 0x8F, "fine volume slide down", ColumnSlideDown, nullptr, Converted, true},
    {0x90, 0x9F, "fine volume slide up", ColumnSlideUp, nullptr, Converted, true},
    {0xA0, 0xAF, "vibrato speed", nullptr, nullptr, NotConverted, true},
    {0xB0, 0xBF, "vibrato depth", nullptr, nullptr, NotConverted, true},
    {0xC0, 0xCF, "set panning", nullptr, nullptr, NotConverted, false},
    {0xD0, 0xDF, "panning slide left", nullptr, nullptr, NotConverted, false},
    {0xE0, 0xEF, "panning slide right", nullptr, nullptr, NotConverted, false},
    {0xF0, 0xFF, "tone portamento", nullptr, nullptr, NotConverted, true},
}};

// Which entry of kVolumeCommands each byte belongs to.
constexpr std::array<std::uint8_t, 256> kVolumeIndex = [] {
    std::array<std::uint8_t, 256> index{};
    for (std::size_t e = 0; e < kVolumeCommands.size(); ++e) {
        for (int v = kVolumeCommands[e].first; v <= kVolumeCommands[e].last; ++v) {
            index[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(e);
        }
    }
    return index;
}();

} // namespace

const EffectEntry& EffectOf(const RowCell& cell) {
    if (cell.effect == kExtended) {
        return kExtendedEffects[cell.param >> 4];
    }
    return cell.effect <= kLastLetter ? kEffects[cell.effect] : kNoEffect;
}

const VolumeCommandEntry& VolumeCommandOf(std::uint8_t volume) {
    return kVolumeCommands[kVolumeIndex[volume]];
}

} // namespace kovax::engine
