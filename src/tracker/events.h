// What the tracker library's cells say, in its own effect codes: where a note
// starts, panning, sample offsets, and FastTracker II's stop.
#pragma once

#include "tracker/xmp_player.h"

namespace kovax::tracker {

// The tick on which the cell's note starts its sample: 0, or a note delay's;
// -1 when the cell starts none (no note, or tone portamento glides to it).
int NoteStartTick(const TrackerEvent& event);

// The cell sets or slides panning, in whichever form the format has it. In an
// XM file (`xm`) effect P is the default mode's timer-synth prescaler, a chip
// command, and not panning.
bool SetsPanning(const TrackerEvent& event, bool xm);

// The cell starts its note inside the sample.
bool SetsSampleOffset(const TrackerEvent& event);

// A cell of the tick's row holds F00, which stops an XM song.
bool StopsTheSong(const TickState& tick);

} // namespace kovax::tracker
