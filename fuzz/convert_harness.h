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
// channels are met too).
std::vector<std::string> ConvertSwitches(std::uint8_t flags, std::uint8_t channels);

// convert_fuzz: bytes 0 and 1 choose the switches, the rest is an XM file,
// converted whole (header, patterns, samples, replay, the YM5 or YM3b writer)
// in a fresh scratch directory. Gives a description of a broken promise, or
// nothing: a run may only end with exit code 0, or 100 for a module that ends
// early.
std::optional<std::string> ConvertInput(std::span<const std::uint8_t> input);

} // namespace kovax::fuzz
