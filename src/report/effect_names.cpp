#include "report/effect_names.h"

#include "model/effect_numbers.h"

#include <array>
#include <string_view>

namespace kovax::report {

namespace {

using effect::kExtended;
using effect::kLastLetter;

// By effect number 0 to 35 (0-9, then A-Z); "" where XM defines nothing.
constexpr std::array<std::string_view, kLastLetter + 1> kEffectNames{
    "arpeggio",                         // 0
    "portamento up",                    // 1
    "portamento down",                  // 2
    "tone portamento",                  // 3
    "vibrato",                          // 4
    "tone portamento and volume slide", // 5
    "vibrato and volume slide",         // 6
    "tremolo",                          // 7
    "set panning",                      // 8
    "sample offset",                    // 9
    "volume slide",                     // A
    "position jump",                    // B
    "set volume",                       // C
    "pattern break",                    // D
    "extended",                         // E
    "set speed",                        // F
    "set global volume",                // G
    "global volume slide",              // H
    "",                                 // I
    "",                                 // J
    "key off",                          // K
    "set envelope position",            // L
    "",                                 // M
    "",                                 // N
    "",                                 // O
    "timer-synth prescaler",            // P, a chip command here
    "",                                 // Q
    "multi retrig note",                // R
    "timer-synth count",                // S, a chip command here
    "tremor",                           // T
    "",                                 // U
    "",                                 // V
    "envelope note",                    // W, a chip command here
    "extra fine portamento",            // X
    "chip switch",                      // Y, a chip command here
    "",                                 // Z
};

// By the sub-effect of E, 0 to F.
constexpr std::array<std::string_view, 16> kExtendedNames{
    "set filter",             // E0
    "fine portamento up",     // E1
    "fine portamento down",   // E2
    "glissando control",      // E3
    "vibrato control",        // E4
    "set finetune",           // E5
    "pattern loop",           // E6
    "tremolo control",        // E7
    "set panning",            // E8
    "retrig note",            // E9
    "fine volume slide up",   // EA
    "fine volume slide down", // EB
    "note cut",               // EC
    "note delay",             // ED
    "pattern delay",          // EE
    "",                       // EF
};

} // namespace

std::string EffectLetter(std::uint8_t effect, std::uint8_t param) {
    if (effect == kExtended) {
        const int sub = param >> 4;
        return std::string("E") + static_cast<char>(sub < 10 ? '0' + sub : 'A' + sub - 10);
    }
    if (effect < 10) {
        return std::string(1, static_cast<char>('0' + effect));
    }
    if (effect <= kLastLetter) {
        return std::string(1, static_cast<char>('A' + effect - 10));
    }
    return "#" + std::to_string(effect);
}

std::string EffectName(std::uint8_t effect, std::uint8_t param) {
    const std::string_view name = effect == kExtended     ? kExtendedNames[param >> 4]
                                  : effect <= kLastLetter ? kEffectNames[effect]
                                                          : std::string_view();
    return name.empty() ? "not an XM effect" : std::string(name);
}

} // namespace kovax::report
