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
    {"arpeggio", Arpeggio, Arpeggio, Converted, false, false},                       // 0
    {"portamento up", RememberPortaUp, PortamentoUp, Converted, false, false},       // 1
    {"portamento down", RememberPortaDown, PortamentoDown, Converted, false, false}, // 2
    {"tone portamento", RememberTonePorta, TonePortamento, Converted, false, true},  // 3
    {"vibrato", StartVibrato, Vibrato, Converted, false, false},                     // 4
    {"tone portamento and volume slide", RememberTonePorta, TonePortaVolumeSlide, Converted, false,
     true}, // 5
    // 6: the volume slide acts, the vibrato does not.
    {"vibrato and volume slide", RememberVolumeSlide, VolumeSlide, Part, false, false}, // 6
    {"tremolo", nullptr, nullptr, NotConverted, false, false},                          // 7
    {"set panning", nullptr, nullptr, NotConverted, false, false},                      // 8
    {"sample offset", nullptr, nullptr, NotConverted, false, false},                    // 9
    {"volume slide", RememberVolumeSlide, VolumeSlide, Converted, false, false},        // A
    {"position jump", nullptr, nullptr, NotConverted, false, false},                    // B
    {"set volume", SetVolume, nullptr, Converted, false, false},                        // C
    // D and F act through the walker, from every channel.
    {"pattern break", nullptr, nullptr, Converted, true, false}, // D
    // E: never given out; EffectOf gives the sub-effect's entry.
    {"extended", nullptr, nullptr, NotConverted, false, false},                       // E
    {"set speed", nullptr, nullptr, Converted, true, false},                          // F
    {"set global volume", nullptr, nullptr, NotConverted, false, false},              // G
    {"global volume slide", nullptr, nullptr, NotConverted, false, false},            // H
    {"", nullptr, nullptr, NotConverted, false, false},                               // I
    {"", nullptr, nullptr, NotConverted, false, false},                               // J
    {"key off", nullptr, nullptr, NotConverted, false, false},                        // K
    {"set envelope position", nullptr, nullptr, NotConverted, false, false},          // L
    {"", nullptr, nullptr, NotConverted, false, false},                               // M
    {"", nullptr, nullptr, NotConverted, false, false},                               // N
    {"", nullptr, nullptr, NotConverted, false, false},                               // O
    {"timer-synth prescaler", TimerSynthPrescaler, nullptr, Converted, false, false}, // P
    {"", nullptr, nullptr, NotConverted, false, false},                               // Q
    {"multi retrig note", nullptr, nullptr, NotConverted, false, false},              // R
    {"timer-synth count", TimerSynthCount, nullptr, Converted, false, false},         // S
    {"tremor", nullptr, nullptr, NotConverted, false, false},                         // T
    {"", nullptr, nullptr, NotConverted, false, false},                               // U
    {"", nullptr, nullptr, NotConverted, false, false},                               // V
    {"envelope note", EnvelopeNote, nullptr, Converted, false, false},                // W
    {"extra fine portamento", nullptr, nullptr, NotConverted, false, false},          // X
    {"chip switch", ChipSwitch, nullptr, Converted, false, false},                    // Y
    {"", nullptr, nullptr, NotConverted, false, false},                               // Z
}};

// By the sub-effect of E, 0 to F.
constexpr std::array<EffectEntry, 16> kExtendedEffects{{
    {"set filter", nullptr, nullptr, NotConverted, false, false},                 // E0
    {"fine portamento up", FinePortaUp, nullptr, Converted, false, false},        // E1
    {"fine portamento down", FinePortaDown, nullptr, Converted, false, false},    // E2
    {"glissando control", nullptr, nullptr, NotConverted, false, false},          // E3
    {"vibrato control", nullptr, nullptr, NotConverted, false, false},            // E4
    {"set finetune", nullptr, nullptr, NotConverted, false, false},               // E5
    {"pattern loop", nullptr, nullptr, NotConverted, false, false},               // E6
    {"tremolo control", nullptr, nullptr, NotConverted, false, false},            // E7
    {"set panning", nullptr, nullptr, NotConverted, false, false},                // E8
    {"retrig note", nullptr, nullptr, NotConverted, false, false},                // E9
    {"fine volume slide up", FineVolumeUp, nullptr, Converted, false, false},     // EA
    {"fine volume slide down", FineVolumeDown, nullptr, Converted, false, false}, // EB
    {"note cut", nullptr, nullptr, NotConverted, false, false},                   // EC
    {"note delay", nullptr, nullptr, NotConverted, false, false},                 // ED
    {"pattern delay", nullptr, nullptr, NotConverted, false, false},              // EE
    {"", nullptr, nullptr, NotConverted, false, false},                           // EF
}};

// Effect numbers past Z.
constexpr EffectEntry kNoEffect{"", nullptr, nullptr, NotConverted, false, false};

// The volume column, in order of its bytes; bytes that command nothing count
// as converted, as there is nothing of them to carry.
constexpr std::array<VolumeCommandEntry, 13> kVolumeCommands{{
    {0x00, 0x0F, "", nullptr, nullptr, Converted},
    {0x10, 0x50, "set volume", ColumnSetVolume, nullptr, Converted},
    {0x51, 0x5F, "", nullptr, nullptr, Converted},
    {0x60, 0x6F, "volume slide down", nullptr, ColumnSlideDown, Converted},
    {0x70, 0x7F, "volume slide up", nullptr, ColumnSlideUp, Converted},
    {0x80, 0x8F, "fine volume slide down", ColumnSlideDown, nullptr, Converted},
    {0x90, 0x9F, "fine volume slide up", ColumnSlideUp, nullptr, Converted},
    {0xA0, 0xAF, "vibrato speed", nullptr, nullptr, NotConverted},
    {0xB0, 0xBF, "vibrato depth", nullptr, nullptr, NotConverted},
    {0xC0, 0xCF, "set panning", nullptr, nullptr, NotConverted},
    {0xD0, 0xDF, "panning slide left", nullptr, nullptr, NotConverted},
    {0xE0, 0xEF, "panning slide right", nullptr, nullptr, NotConverted},
    {0xF0, 0xFF, "tone portamento", nullptr, nullptr, NotConverted},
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
