// YM output: the YM header record, the YM5 and YM3b writers, and packing with
// the archiver.
#pragma once

#include "model/model.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "storage/storage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kovax::ym {

inline constexpr std::size_t kYmHeaderBytes = 34;
inline constexpr std::uint32_t kYmAttributes = 1; // register by register; samples unsigned
inline constexpr std::uint32_t kYmChipClock = 2000000;

// The YM5 header in native values; SerializeYmHeader lays it out big-endian
// behind the tag "YM5!" and the check string "LeOnArD!".
struct YmHeader {
    std::uint32_t frameCount = 0;             // frames in the file
    std::uint32_t attributes = kYmAttributes; // bit 0: data stored register by register
    std::uint16_t drumCount = 0;              // digidrums in the file
    std::uint32_t chipClock = kYmChipClock;   // sound chip clock in Hz
    std::uint16_t frameRate = kYm3bFrameRate; // frames per second
    std::uint32_t loopFrame = 0;              // frame a player goes on from after the last
    std::uint16_t extraDataSize = 0;          // bytes of additional data after the header
    bool operator==(const YmHeader&) const = default;
};

// The 34 bytes of the header as the file holds them.
std::array<std::uint8_t, kYmHeaderBytes> SerializeYmHeader(const YmHeader& header);

// The header of a replayed song: its stored frames, its loop frame (0 when
// that lies at or beyond the last frame), the digidrum slots when digidrums
// are on, and the replay's frame rate.
YmHeader MakeYmHeader(const ReplayResult& replay, const DigidrumSlots& drums, bool useDigidrums);

// The three texts of a YM5 file.
struct SongTexts {
    std::string title;   // at most 255 bytes
    std::string author;  // at most 255 bytes
    std::string comment; // at most 255 bytes
};

// The YM5 file: header, digidrum block (slots 1 to drumCount), the texts up
// to their first zero byte, the register data register by register, "End!".
void WriteYm5(platform::ByteSink& out, const YmHeader& header, const DigidrumSlots& drums,
              const storage::SampleStore& samples, const SongTexts& texts,
              const storage::FrameStore& frames);

// The YM3b file: tag, registers R0..R13 of every frame, the loop frame.
void WriteYm3b(platform::ByteSink& out, const YmHeader& header, const storage::FrameStore& frames);

// The archiver that packs the YM file.
inline constexpr const char* kArchiverName = "kovax-lha";

// While packing, the YM file is written under this name in a directory of the
// run's own; the archive's member takes it.
inline constexpr const char* kTemporaryName = "!!tmpym.bin";

// The archiver's path: beside the running kovax (`executableDir`, "" when
// unknown), then along `searchPath` (PATH, where an empty entry or "." is the
// current directory). "" when none of them holds it.
std::string LocateArchiver(const std::string& executableDir,
                           const std::optional<std::string>& searchPath);

// The exit status with which the archiver says that a write found the disk
// full (or a file-size limit reached); any other failure is 1.
inline constexpr int kArchiverDiskFull = 101;

// The files of one packing, all in the run's own folder beside the output.
struct PackingFiles {
    std::string song;    // the unpacked YM file, named kTemporaryName
    std::string archive; // where the archiver writes the archive
    std::string shown;   // the output as the reports name it
};

// Has the archiver move the song into the archive, and gives the complete
// file that is to take the output's place: the archive, or, when packing
// failed (with the line that says so), the unpacked song; nullopt when the
// archiver left neither. An archiver that found the disk full throws error
// 101: no file takes the output's place then. With a `guard`, a signal that
// ends the run kills the archiver and waits for it first.
std::optional<std::string> PackYmFile(const std::string& archiverPath, const PackingFiles& files,
                                      platform::Console& console,
                                      platform::SignalGuard* guard = nullptr);

} // namespace kovax::ym
