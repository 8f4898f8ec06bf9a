/*
 * Turns effect and volume-column bytes into the short texts the report prints: letters are worked
 * out here from the numbers, names come from the engine's effect table.
 */
#include "report/effect_names.h"

#include "engine/effect_table.h"
#include "model/effect_numbers.h"

namespace kovax::report {

namespace {

char HexDigit(int value) {
    return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

} // namespace

std::string EffectLetter(std::uint8_t effect, std::uint8_t param) {
    // The sub-effect is the high nibble of the parameter: 6Ah gives "E6".
    if (effect == effect::kExtended) {
        return std::string("E") + HexDigit(param >> 4);
    }
    if (effect < 10) {
        return std::string(1, static_cast<char>('0' + effect));
    }
    // Letters run on past the hexadecimal digits: 16 gives "G".
    if (effect <= effect::kLastLetter) {
        return std::string(1, static_cast<char>('A' + effect - 10));
    }
    return "#" + std::to_string(effect);
}

std::string EffectName(const RowCell& cell) {
    const std::string_view name = engine::EffectOf(cell).name;
    return name.empty() ? "not an XM effect" : std::string(name);
}

std::string VolumeCommandLetter(std::uint8_t volume) {
    return std::string(1, HexDigit(volume >> 4)) + "x";
}

} // namespace kovax::report
