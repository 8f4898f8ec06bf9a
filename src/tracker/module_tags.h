// The tags by which module formats know their files: the identification text
// of an XM at the start, a MOD's channel tag at offset 1080, "SCRM" of an S3M
// at 44, "IMPM" of an IT at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kovax::tracker {

// Bytes from the start of a file that hold every tag below.
inline constexpr std::size_t kModuleTagBytes = 1084;

// The file begins "Extended Module: " (in any letter case), as XM files do.
bool HasXmIdText(std::span<const std::uint8_t> start);

// The 4-byte tag at offset 1080 is one of the Amiga trackers' ("M.K.",
// "M!K!", "M&K!", "N.T.", "CD81", "OKTA", "OCTA", "FLTn", "EXOn", "TDZn",
// "FA0n"), whose modules play at the PAL rate.
bool HasAmigaModTag(std::span<const std::uint8_t> start);

// `start`, the first bytes of a file (up to kModuleTagBytes), is a tracker
// module's: an XM's identification text, a MOD's channel tag (an Amiga tag,
// or FastTracker's "nCHN", "nnCH" and "nnCN"), an S3M's "SCRM" or an IT's "IMPM".
bool HasModuleTag(std::span<const std::uint8_t> start);

} // namespace kovax::tracker
