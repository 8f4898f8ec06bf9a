// The steps of the effects and volume-column commands that the effect table
// names, one function per step; each works on one channel and its cell.
#pragma once

#include "engine/effect_table.h"

namespace kovax::engine::steps {

// Works from the channel's note, not its current period: parameter 0x47 gives note, note + 4 and
// note + 7 on ticks 0, 1 and 2, then repeats, while 0 leaves the period alone.
void Arpeggio(ChannelState& channel, const RowCell& cell, StepContext& context);
void RememberPortaUp(ChannelState& channel, const RowCell& cell, StepContext& context);
// Reads the stored speed and ignores the cell, so RememberPortaUp has to run first for a new
// parameter to count.
void PortamentoUp(ChannelState& channel, const RowCell& cell, StepContext& context);
void RememberPortaDown(ChannelState& channel, const RowCell& cell, StepContext& context);
void PortamentoDown(ChannelState& channel, const RowCell& cell, StepContext& context);
void RememberTonePorta(ChannelState& channel, const RowCell& cell, StepContext& context);
void TonePortamento(ChannelState& channel, const RowCell& cell, StepContext& context);
void StartVibrato(ChannelState& channel, const RowCell& cell, StepContext& context);
// With speed 4, position 30 becomes 34, reads sine entry 2 with a positive sign, then wraps to
// -29; negative positions flip the sign.
void Vibrato(ChannelState& channel, const RowCell& cell, StepContext& context);
void RememberVolumeSlide(ChannelState& channel, const RowCell& cell, StepContext& context);
// Memory 0x42 takes 2 off and adds 4. The volume may end below 0, which ComposeVoice raises to 0.
void VolumeSlide(ChannelState& channel, const RowCell& cell, StepContext& context);
void TonePortaVolumeSlide(ChannelState& channel, const RowCell& cell, StepContext& context);
void SetVolume(ChannelState& channel, const RowCell& cell, StepContext& context);
void FinePortaUp(ChannelState& channel, const RowCell& cell, StepContext& context);
void FinePortaDown(ChannelState& channel, const RowCell& cell, StepContext& context);
void FineVolumeUp(ChannelState& channel, const RowCell& cell, StepContext& context);
void FineVolumeDown(ChannelState& channel, const RowCell& cell, StepContext& context);
void TimerSynthPrescaler(ChannelState& channel, const RowCell& cell, StepContext& context);
void TimerSynthCount(ChannelState& channel, const RowCell& cell, StepContext& context);
void EnvelopeNote(ChannelState& channel, const RowCell& cell, StepContext& context);
// Parameters 0x10 to 0xAF, 0xB2 to 0xBF and 0xD0 upwards match no case and change nothing.
void ChipSwitch(ChannelState& channel, const RowCell& cell, StepContext& context);
// The column byte is offset by 0x10, so 0x50 sets volume 64.
void ColumnSetVolume(ChannelState& channel, const RowCell& cell, StepContext& context);
void ColumnSlideDown(ChannelState& channel, const RowCell& cell, StepContext& context);
void ColumnSlideUp(ChannelState& channel, const RowCell& cell, StepContext& context);

} // namespace kovax::engine::steps
