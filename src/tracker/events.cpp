/*
 * Answers the replay's questions about single cells by comparing their effect codes and
 * parameters; nothing is kept between calls. NoteStartTick is the one asked on every tick, its
 * result compared with the tick's number, while the others serve the start of a row.
 */
#include "tracker/events.h"

#include <algorithm>

namespace kovax::tracker {

namespace {

// The library's effect codes read here.
constexpr std::uint8_t kFxTonePorta = 0x03;
constexpr std::uint8_t kFxTonePortaVolumeSlide = 0x05;
constexpr std::uint8_t kFxSetPanning = 0x08;
constexpr std::uint8_t kFxSampleOffset = 0x09;
constexpr std::uint8_t kFxExtended = 0x0E;
constexpr std::uint8_t kFxSetSpeed = 0x0F;
constexpr std::uint8_t kFxPanningSlide = 0x19;
constexpr std::uint8_t kFxItPanningSlide = 0x89;
constexpr std::uint8_t kFxPanbrello = 0x8A;
constexpr std::uint8_t kFxHighOffset = 0x8C;
constexpr std::uint8_t kFxSurround = 0x8D;
constexpr std::uint8_t kFxColumnPanningSlide = 0xB5;
constexpr std::uint8_t kExSetPanning = 0x8; // E8x
constexpr std::uint8_t kExNoteDelay = 0xD;  // EDx

// Event notes: 1 to this are keys; above it key-off, cut and fade.
constexpr std::uint8_t kLastKey = 0x80;

bool HasEffect(const TrackerEvent& e, std::uint8_t code) {
    return e.effect == code || e.effect2 == code;
}

// The high digit of the parameter picks the command and the low digit is its value: 0x83 matches
// sub 8 with value 3.
bool HasExtended(const TrackerEvent& e, std::uint8_t sub) {
    return (e.effect == kFxExtended && e.param >> 4 == sub) ||
           (e.effect2 == kFxExtended && e.param2 >> 4 == sub);
}

} // namespace

// Tone portamento is tested before the delay, so a cell with both starts no note. Parameter 0xD3
// gives tick 3; -1 equals no tick number.
int NoteStartTick(const TrackerEvent& e) {
    if (e.note == 0 || e.note > kLastKey || HasEffect(e, kFxTonePorta) ||
        HasEffect(e, kFxTonePortaVolumeSlide)) {
        return -1;
    }
    if (e.effect == kFxExtended && e.param >> 4 == kExNoteDelay) {
        return e.param & 0x0F;
    }
    return 0;
}

// In an XM file code 0x19 is passed over in the first effect only; in effect2 it still counts as
// panning.
bool SetsPanning(const TrackerEvent& e, bool xm) {
    for (const std::uint8_t code : {kFxSetPanning, kFxPanningSlide, kFxItPanningSlide, kFxPanbrello,
                                    kFxSurround, kFxColumnPanningSlide}) {
        if ((e.effect == code && !(xm && code == kFxPanningSlide)) || e.effect2 == code) {
            return true;
        }
    }
    return HasExtended(e, kExSetPanning);
}

bool SetsSampleOffset(const TrackerEvent& e) {
    return HasEffect(e, kFxSampleOffset) || HasEffect(e, kFxHighOffset);
}

// Only parameter 0 stops the song. The replay asks on tick 0, before the row is composed, so no
// channel of that row is heard.
bool StopsTheSong(const TickState& tick) {
    return std::any_of(tick.channels.begin(), tick.channels.end(), [](const ChannelTick& c) {
        return c.event.effect == kFxSetSpeed && c.event.param == 0;
    });
}

} // namespace kovax::tracker
