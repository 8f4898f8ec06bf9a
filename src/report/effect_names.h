// How the report shows an effect and a volume-column command: the letter a
// tracker shows, and the name the effect table gives it.
#pragma once

#include "model/model.h"

#include <cstdint>
#include <string>

namespace kovax::report {

// The effect as a tracker shows it: its letter ("7", "B", "G"), or for
// effect 14 its sub-effect ("E6"), or "#36" past Z.
std::string EffectLetter(std::uint8_t effect, std::uint8_t param);

// What the effect does in a tracker ("tremolo", "pattern loop"), or "not an
// XM effect" for a letter no XM tracker gives a meaning.
std::string EffectName(const RowCell& cell);

// The volume-column command as a tracker shows it: its high nibble and "x" ("Cx").
std::string VolumeCommandLetter(std::uint8_t volume);

} // namespace kovax::report
