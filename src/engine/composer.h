// The frame composer: the voices' periods and volumes, then the frame-wide
// registers, the envelope and the YM5 digidrum and timer-synth fields, which
// ride in R14, R15 and bits of R1, R3, R6 and R8 the chip ignores.
#pragma once

#include "engine/state.h"

#include <cstddef>

namespace kovax::engine {

// Writes the channel's period plus the vibrato offset and its volume register
// into voice `voice` (0 = A) of the frame, and the envelope shape the turn left.
// A negative volume becomes 0 in the channel too.
void ComposeVoice(RegisterFrame& frame, std::size_t voice, ChannelState& channel,
                  const VoiceTurn& turn, bool logVolume);

// What a digidrum start reads besides the drum cell.
struct DrumRules {
    bool useDigidrums = false;      // notes of the drum channel start digidrums
    std::uint8_t ymDrumChannel = 0; // the voice a digidrum starts on, 0..2
    const DigidrumSlots& drums;     // the slot of each instrument
};

// The slot whose digidrum the drum channel's cell starts on tick 0, or 0 when
// it starts none (no note, digidrums off, an instrument without a slot).
std::uint8_t DrumSlotOf(const RowCell& drumCell, const DrumRules& rules);

// The digidrum start of tick 0 and the registers every frame gets once the
// voices are composed.
void ComposeFrame(ComposerState& composer, bool firstTick, const RowCell& drumCell,
                  const ChipCommandState& chip, const DrumRules& rules);

} // namespace kovax::engine
