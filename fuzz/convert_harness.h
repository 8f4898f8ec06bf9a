// What the conversion fuzz target does with one input, shared with the
// regression test in tests/driver that replays the seed corpus and every
// finding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kovax::fuzz {

// The switches that the two leading input bytes choose: the flags of the
// first, the drum channels of the second (digits up to 9, so that refused
// channels are met too), or, when no drum channel switch is chosen, a list of
// tracker channels for -channels (up to channel 65,534). "-nopack" comes first and "-report" last
// whatever the bytes say: the conversion runs in memory and never packs, but
// the switch is still read; the report listens to every replay.
std::vector<std::string> ConvertSwitches(std::uint8_t flags, std::uint8_t channels);

// convert_fuzz: bytes 0 and 1 choose the switches, the rest is a module,
// converted whole in memory (header, patterns, samples, replay, the YM5 or
// YM3b writer), with "fuzzed author" as the line a prompt reads: once by the
// default replay, once more with -tracker. Gives a
// description of a broken promise, or nothing. A conversion may only end
// with a YM file, with a refusal, or with error 100 for a module that ends
// early; and a YM file must be as long as its header says.
std::optional<std::string> ConvertInput(std::span<const std::uint8_t> input);

// What is wrong with the bytes of a YM file, or nothing: a YM5 file is walked
// from its header through the digidrums and texts, and must then hold 16 bytes
// for each frame its header counts and "End!"; a YM3b file 14 bytes a frame
// between its tag and its trailer. The loop frame lies before the last frame
// or is 0.
std::optional<std::string> CheckYmFile(std::span<const std::uint8_t> ym, bool ym3b);

} // namespace kovax::fuzz
