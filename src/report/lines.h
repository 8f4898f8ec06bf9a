// The texts of the report: what each kind of loss says, the lines of the
// instruments, of the song as a whole, and lines kept to the terminal's width.
#pragma once

#include "report/report.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovax::report {

// Columns a report line takes at most; a longer one goes on, broken between
// words, on lines indented by four more blanks.
inline constexpr std::size_t kLineWidth = 80;
inline constexpr std::size_t kContinuationIndent = 4;

std::string Decimal(std::uint32_t value);

// "first at position 3 (pattern 7), row 12, channel 1", or for an order entry
// "first at position 3 (pattern 7)".
std::string FirstPlace(const Loss& loss, bool withRow);

// "  <what>: <count> time(s), <first place>."
std::string Counted(const std::string& what, std::uint32_t count, const Loss& first,
                    bool withRow = true);

// What a loss of this kind is, in words (for NoVoice, `loss.seconds` is the
// time of them all).
std::string WhatWasLost(const Loss& loss, const RunFacts& facts);

// The tracker replay (-tracker) carries what this loss is about.
bool TrackerCarries(const Loss& loss);

// What of an instrument the YM file cannot carry, where it is used.
enum class InstrumentAspect {
    Envelope,       // a voice: its volume envelope
    Pitch,          // a voice: a pitch other than the tracker's
    SeveralSamples, // a digidrum: only its first sample
    SixteenBit,     // a digidrum: only the high bytes of its 16-bit sample
};

// How far the tone voices play an instrument from the pitch the tracker plays
// it at: the table's note, against the sample's cycle, relative note and
// finetune, as the tracker replay works them out.
struct PitchOffset {
    bool known = false;     // the sample has a pitch (a tone, not silence or noise)
    double semitones = 0;   // above (+) or below (-) the tracker's
    bool estimated = false; // the cycle was measured, not a whole loop
};
PitchOffset PitchAgainstTracker(const InstrumentInfo& info, std::span<const std::uint8_t> module,
                                bool useAltPitchTable);

// The aspects an instrument used as a voice (`digidrum` false) or a digidrum loses.
std::vector<InstrumentAspect> AspectsOf(bool digidrum, const InstrumentInfo& info,
                                        const PitchOffset& pitch);

// The instruments that lose one aspect, each with its notes and pitch.
struct InstrumentUses {
    std::uint8_t number = 0;
    std::uint32_t notes = 0;
    PitchOffset pitch;
};

// "  <aspect>: instruments 1, 3 to 5, <notes> note(s), <first place>."
std::string AspectLine(InstrumentAspect aspect, const std::vector<InstrumentUses>& uses,
                       const Loss& first);

// What the song as a whole lost: no place in the song points at it.
std::vector<std::string> SongLines(const Module& module, const ReplayResult& replay,
                                   const RunFacts& facts, std::uint32_t digidrumStarts);

// `line` in lines of at most kLineWidth columns.
std::vector<std::string> Wrapped(const std::string& line);

} // namespace kovax::report
