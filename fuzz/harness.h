// What the fuzz targets do with one input, shared with the regression test in
// tests/tools/lzh that replays the seed corpus and every finding. Each function gives
// a description of a broken promise, or nothing; library errors on damaged
// input are expected and are no finding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kovax::fuzz {

// Inputs larger than this unpack to nothing: a damaged size field may ask
// for up to 4 GB, which says nothing more about the code than 1 MB does.
inline constexpr std::uint32_t kMaxUnpacked = 1u << 20; // bytes

// lh5_decode_fuzz. Byte 0 picks the method (-lh4- to -lh7-, by its value
// modulo 4), bytes 1-3 the original size (little-endian, modulo kMaxUnpacked),
// the rest is the packed stream. Unpacked in memory and from a stream, it must
// give the same bytes or fail the same way.
std::optional<std::string> DecodeInput(std::span<const std::uint8_t> input);

// lha_archive_fuzz: the input as an archive, through kovax-lha's l, v, t and x
// (extraction into a fresh temporary directory, which must then hold only
// plain files).
std::optional<std::string> ArchiveInput(std::span<const std::uint8_t> input);

// lh5_roundtrip_fuzz: packs the input whole and in pieces and unpacks it; both
// packings must be equal and unpack to the input.
std::optional<std::string> RoundTripInput(std::span<const std::uint8_t> input);

} // namespace kovax::fuzz
