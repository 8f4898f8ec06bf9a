// Extended-memory storage: the client of the XMS driver (an emulated driver
// inside the process on this platform) and the three block stores built on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovax {
struct Run;
}

namespace kovax::storage {

// Handle of an extended-memory block; 0 names no block.
using XmsHandle = std::uint16_t;

// XMS error codes, as the eXtended Memory Specification numbers them.
inline constexpr std::uint8_t kXmsNoFreeMemory = 0xA0;
inline constexpr std::uint8_t kXmsNoFreeHandle = 0xA1;
inline constexpr std::uint8_t kXmsInvalidHandle = 0xA2;
inline constexpr std::uint8_t kXmsInvalidSourceHandle = 0xA3;
inline constexpr std::uint8_t kXmsInvalidSourceOffset = 0xA4;
inline constexpr std::uint8_t kXmsInvalidDestHandle = 0xA5;
inline constexpr std::uint8_t kXmsInvalidDestOffset = 0xA6;
inline constexpr std::uint8_t kXmsInvalidLength = 0xA7;

inline constexpr std::uint32_t kBytesPerKb = 1024;
inline constexpr std::uint16_t kDefaultXmsKb = 65535; // free memory when KOVAX_XMS_KB is unset
inline constexpr std::size_t kXmsHandleCount = 32;    // handles the driver can hand out

// The emulated XMS driver: what the DOS driver held for the program.
struct XmsDriver {
    bool configured = false;   // the setting has been read (on the first detection)
    bool installed = false;    // a driver answers the installation check
    std::uint32_t totalKb = 0; // extended memory the driver manages
    // Block bytes by handle (index = handle - 1); nullopt for a free handle.
    std::vector<std::optional<std::vector<std::uint8_t>>> blocks;
};

// The move structure of XMS function 0Bh. A handle of 0 stands for ordinary
// memory, addressed by the pointer beside it.
struct XmsMoveRecord {
    std::uint32_t length = 0;                    // bytes to copy
    XmsHandle sourceHandle = 0;                  // block to copy from, 0 for ordinary memory
    std::uint32_t sourceOffset = 0;              // byte offset in the source block
    const std::uint8_t* sourceAddress = nullptr; // ordinary memory when sourceHandle is 0
    XmsHandle destHandle = 0;                    // block to copy to, 0 for ordinary memory
    std::uint32_t destOffset = 0;                // byte offset in the destination block
    std::uint8_t* destAddress = nullptr;         // ordinary memory when destHandle is 0
};

// The XMS client's state and the driver it talks to.
struct Xms {
    std::optional<std::string> setting; // KOVAX_XMS_KB as found at start; nullopt when unset
    XmsDriver driver;                   // the emulated driver
    bool entryKnown = false;            // the driver's entry was found by XmsDetect
    std::uint8_t lastError = 0;         // error code of the most recent operation, 0 if none
    XmsMoveRecord moveRecord;           // reused by every copy
};

// Block sizes asked for, in KB.
inline constexpr std::uint16_t kPatternStoreKb = 1300;
inline constexpr std::uint16_t kSampleStoreKb = 200;
inline constexpr std::uint16_t kFrameStoreKb = 2048;

// Store layouts, in bytes.
inline constexpr std::uint32_t kRowCellBytes = 5;
inline constexpr std::uint32_t kRowBytes = 4 * kRowCellBytes; // four cells, whatever the module has
inline constexpr std::uint32_t kPatternBytes = 256 * kRowBytes; // 256 rows of 20 bytes: 5120
inline constexpr std::uint32_t kFrameBytes = 16;
inline constexpr std::uint32_t kFrameStoreFrames =
    kFrameStoreKb * kBytesPerKb / kFrameBytes; // 131072

// One cell of a pattern row.
struct RowCell {
    std::uint8_t note = 0;       // 0 none, 1..96, 97 key-off
    std::uint8_t instrument = 0; // 0 none
    std::uint8_t volume = 0;     // the volume-column byte
    std::uint8_t effect = 0;     // effect number
    std::uint8_t param = 0;      // effect parameter
    bool operator==(const RowCell&) const = default;
};

using Row = std::array<RowCell, 4>;                 // channel 0 first
using RegisterFrame = std::array<std::uint8_t, 16>; // R0..R15 of one tick

// The three blocks of a run.
struct Stores {
    XmsHandle patternStore = 0;      // unpacked patterns, pattern p at p * 5120
    XmsHandle sampleStore = 0;       // digidrum bytes end to end
    XmsHandle frameStore = 0;        // one RegisterFrame per tick at n * 16
    std::uint16_t sampleStoreKb = 0; // the size the SampleStore got
};

// XMS client. Every operation is one call of the driver.
bool XmsDetect(Run& run);
std::uint16_t XmsLargestFree(Run& run);
XmsHandle XmsAllocate(Run& run, std::uint16_t kb);
bool XmsFree(Run& run, XmsHandle handle);
bool XmsCopyToBlock(Run& run, const std::uint8_t* source, std::uint32_t count, XmsHandle handle,
                    std::uint32_t offset);
bool XmsCopyFromBlock(Run& run, XmsHandle handle, std::uint32_t offset, std::uint32_t count,
                      std::uint8_t* destination);
std::uint8_t XmsLastError(const Run& run);

// Block stores.
bool AllocateModuleStores(Run& run); // false: the run ends at once (the F.U.K. line was printed)
void ReportXmsError(Run& run, std::uint8_t code); // the line of a failed allocation
void StoreCell(Run& run, std::uint32_t pattern, std::uint32_t row, std::uint32_t channel,
               const RowCell& cell);
void FetchRow(Run& run, std::uint32_t pattern, std::uint32_t row, Row& destination);
void StoreFrame(Run& run, std::int32_t frame, RegisterFrame registers, XmsHandle handle);
void LoadFrame(Run& run, std::int32_t frame, RegisterFrame& destination, XmsHandle handle);
void ReleaseModuleStores(Run& run);

} // namespace kovax::storage
