// The names trackers give the XM effects, for the lines of the report.
#pragma once

#include <cstdint>
#include <string>

namespace kovax::report {

// The effect as a tracker shows it: its letter ("7", "B", "G"), or for
// effect 14 its sub-effect ("E6"), or "#36" past Z.
std::string EffectLetter(std::uint8_t effect, std::uint8_t param);

// What the effect does in a tracker ("tremolo", "pattern loop"), or "not an
// XM effect" for a letter no XM tracker gives a meaning.
std::string EffectName(std::uint8_t effect, std::uint8_t param);

} // namespace kovax::report
