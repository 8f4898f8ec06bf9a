// The longest song the converter keeps: 256 positions of 64-row patterns at
// 8 ticks a row, 131,072 frames, the FrameStore's capacity. Three voices play
// notes with slides, vibrato and arpeggios; the fourth channel plays four
// short drums, so that a run with digidrums starts one on every other row.
#pragma once

#include "xmbuild/xm_builder.h"

namespace kovax::bench {

inline constexpr std::uint32_t kLongSongFrames = 256 * 64 * 8;

xmbuild::XmModule LongSong();

} // namespace kovax::bench
