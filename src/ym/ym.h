// YM output: the YM header record, the YM5 and YM3b writers, and packing with
// the archiver.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kovax {
struct Run;
}

namespace kovax::ym {

// The 34-byte YM5 header. Every number field holds its value byte-reversed
// (stored through SwapBytes32 / SwapBytes16), and the record's bytes are each
// field's value laid out low byte first: so the file receives the numbers
// most significant byte first.
struct YmHeader {
    std::array<std::uint8_t, 4> tag{};         // "YM5!"
    std::array<std::uint8_t, 8> checkString{}; // "LeOnArD!"
    std::uint32_t frameCount = 0;              // frames in the file
    std::uint32_t attributes = 0;              // bit 0: register data stored register by register
    std::uint16_t drumCount = 0;               // digidrums in the file
    std::uint32_t chipClock = 0;               // sound chip clock in Hz
    std::uint16_t frameRate = 0;               // frames per second
    std::uint32_t loopFrame = 0;               // frame a player goes on from after the last
    std::uint16_t extraDataSize = 0;           // bytes of additional data after the header
};

inline constexpr std::size_t kYmHeaderBytes = 34;
inline constexpr std::uint32_t kYmAttributes = 1; // register by register; samples unsigned
inline constexpr std::uint32_t kYmChipClock = 2000000;
inline constexpr std::uint16_t kYmDefaultFrameRate = 50;

std::uint32_t SwapBytes32(std::uint32_t value);
std::uint16_t SwapBytes16(std::uint16_t value);

void SetYmHeaderDefaults(YmHeader& header);

// The 34 bytes of the record as they go into the file.
std::array<std::uint8_t, kYmHeaderBytes> YmHeaderBytes(const YmHeader& header);

// The YM5 file in two steps on the same name: the head (header, digidrums,
// texts), then the register data and the end marker appended.
void WriteYm5Head(Run& run, const std::string& name);
void AppendYm5Registers(Run& run, const std::string& name);

// The YM3b file: tag, registers R0..R13 of every frame, the loop frame.
void WriteYm3bFile(Run& run, const std::string& name);

// The archiver that packs the YM file.
inline constexpr const char* kArchiverName = "kovax-lha";

// While packing, the YM file is written under this name in the current directory.
inline constexpr const char* kTemporaryName = "!!tmpym.bin";

// Looks for the archiver in the current directory, beside the running kovax,
// then along PATH; sets archiverPath and packOutput.
void LocateArchiver(Run& run);

// Moves the YM file written under the temporary name into an archive under
// `outputName`. When packing fails the unpacked file is saved under that name.
void PackYmFile(Run& run, const std::string& outputName);

// Deletes a file; whether that succeeded is not examined.
void RemoveFile(const std::string& name);

} // namespace kovax::ym
