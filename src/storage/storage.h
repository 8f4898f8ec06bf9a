// Extended-memory storage: the client of the XMS driver (an emulated driver
// inside the process on this platform) and the three block stores built on it,
// the PatternStore, the SampleStore and the FrameStore.
#pragma once

#include "model/model.h"
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// One block of the emulated extended memory. Its bytes are 0 when obtained,
// and only the pages a run touches take memory (a large block comes from the
// system already zeroed, without being written).
class XmsBlock {
public:
    explicit XmsBlock(std::size_t size);
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::uint8_t operator[](std::size_t at) const { return bytes_.get()[at]; }

private:
    struct Free {
        std::size_t length; // bytes mapped from the start
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t, Free> bytes_; // the block's memory
    std::size_t size_ = 0;                      // its size in bytes
};

// The emulated XMS driver: what the DOS driver held for the program.
struct XmsDriver {
    bool configured = false;   // the setting has been read (on the first detection)
    bool installed = false;    // a driver answers the installation check
    std::uint32_t totalKb = 0; // extended memory the driver manages
    // The blocks by handle (index = handle - 1); nullopt for a free handle.
    std::vector<std::optional<XmsBlock>> blocks;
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
};

// What the first detection found.
struct XmsDetection {
    bool installed = false;   // an XMS driver answers
    bool settingValid = true; // false: KOVAX_XMS_KB could not be read and the default applies
};

// What one operation gave: success, or the driver's error code. Without a
// driver an operation fails with code 0, as no driver answered.
struct XmsStatus {
    bool ok = false;        // the driver did it
    std::uint8_t error = 0; // its error code when it did not
};

// A block obtained, or handle 0 and why not.
struct XmsAllocation {
    XmsHandle handle = 0;   // the new block, 0 for none
    std::uint8_t error = 0; // the driver's error code when there is none
};

// XMS client. Every operation is one call of the driver; each one that may
// change the client finds the driver by itself on first use. A copy out of a
// block reads the client and changes nothing.
XmsDetection XmsDetect(Xms& xms);
std::uint16_t XmsLargestFree(Xms& xms); // KB; 0 when none is free or there is no driver
XmsAllocation XmsAllocate(Xms& xms, std::uint16_t kb);
XmsStatus XmsFree(Xms& xms, XmsHandle handle);
XmsStatus XmsCopyToBlock(Xms& xms, const std::uint8_t* source, std::uint32_t count,
                         XmsHandle handle, std::uint32_t offset);
XmsStatus XmsCopyFromBlock(const Xms& xms, XmsHandle handle, std::uint32_t offset,
                           std::uint32_t count, std::uint8_t* destination);

// Owns one block of the client and frees it when it goes: a store's block
// lives exactly as long as the store. Moves, never copies; a const owner
// gives only a const client.
class OwnedBlock {
public:
    OwnedBlock() = default;
    OwnedBlock(Xms& xms, XmsHandle handle) : xms_(&xms), handle_(handle) {}
    OwnedBlock(OwnedBlock&& other) noexcept;
    OwnedBlock& operator=(OwnedBlock&& other) noexcept;
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    ~OwnedBlock() { Free(); }

    XmsHandle handle() const { return handle_; }
    Xms& client() { return *xms_; }
    const Xms& client() const { return *xms_; }

private:
    void Free();

    Xms* xms_ = nullptr;   // the client the block belongs to
    XmsHandle handle_ = 0; // the block; 0 once freed or moved away
};

// Block sizes asked for, in KB.
inline constexpr std::uint16_t kPatternStoreKb = 1300;
inline constexpr std::uint16_t kSampleStoreKb = 200;
inline constexpr std::uint16_t kFrameStoreKb = kMaxFrames * kRegisterCount / kBytesPerKb; // 2048

// Store layouts, in bytes.
inline constexpr std::uint32_t kRowCellBytes = 5;
inline constexpr std::uint32_t kRowBytes = kConvertedChannels * kRowCellBytes; // 20
inline constexpr std::uint32_t kPatternBytes = kMaxRows * kRowBytes;           // 5120
inline constexpr std::uint32_t kFrameBytes = kRegisterCount;                   // 16

// The unpacked patterns: pattern p, row r, channel c at p * 5120 + r * 20 + c * 5.
struct PatternStore {
    OwnedBlock block;
};

// The digidrum bytes of every slot, end to end from offset 0.
struct SampleStore {
    OwnedBlock block;
    std::uint32_t size = 0; // bytes the block holds
};

// One RegisterFrame per tick, frame n at n * 16.
struct FrameStore {
    OwnedBlock block;
};

// The two stores the module reader fills.
struct ModuleStores {
    PatternStore patterns;
    SampleStore samples;
};

// Obtains the PatternStore and the SampleStore, printing the shortage lines for
// a store that must be made smaller. nullopt when a block could not be had:
// the F.U.K. line was printed and the run ends at once.
std::optional<ModuleStores> AllocateModuleStores(Xms& xms, platform::Console& console);

// The 2048 KB FrameStore; nullopt when it cannot be had, after the F.U.K. line.
std::optional<FrameStore> AllocateFrameStore(Xms& xms, platform::Console& console);

// The line of a failed allocation: "  *** F.U.K.!! #<code> (XMS errorcode)".
void ReportXmsError(platform::Console& console, std::uint8_t code);

void StoreCell(PatternStore& store, std::uint32_t pattern, std::uint32_t row, std::uint32_t channel,
               const RowCell& cell);

// The four cells of a row. A row beyond a PatternStore that had to be made
// smaller reads as empty cells.
Row FetchRow(const PatternStore& store, std::uint32_t pattern, std::uint32_t row);

// Copies `bytes` to `offset` of the SampleStore; false when they do not lie
// wholly inside it (nothing is copied then).
bool StoreSample(SampleStore& store, std::uint32_t offset, std::span<const std::uint8_t> bytes);

// Copies `destination.size()` bytes from `offset` of the SampleStore.
bool LoadSample(const SampleStore& store, std::uint32_t offset,
                std::span<std::uint8_t> destination);

// Frames first .. first + bytes.size() / 16 - 1 from their bytes, 16 a frame, in one copy.
void StoreFrameBytes(FrameStore& store, std::int32_t first, std::span<const std::uint8_t> bytes);

// The same as bytes, 16 a frame, for destination.size() / 16 frames.
void LoadFrameBytes(const FrameStore& store, std::int32_t first,
                    std::span<std::uint8_t> destination);

// Frames move between the FrameStore and ordinary memory this many at a time
// (4 KB): one copy per frame would cost more than composing it, and a block
// this size stays in the processor's first-level cache while it is worked on.
inline constexpr std::size_t kFramesPerBlock = 256;

// Frames on their way to the FrameStore, a block at a time. Frames go in one
// after another from frame 0; Store() copies those held so far.
class FrameBatch {
public:
    explicit FrameBatch(FrameStore& store) : store_(store) {}

    void Add(const RegisterFrame& frame) {
        std::copy(frame.begin(), frame.end(), bytes_.begin() + held_ * kFrameBytes);
        if (++held_ == kFramesPerBlock) {
            Store();
        }
    }

    // Copies the frames held into the store, after those stored before.
    void Store() {
        StoreFrameBytes(store_, first_, std::span(bytes_).first(held_ * kFrameBytes));
        first_ += static_cast<std::int32_t>(held_);
        held_ = 0;
    }

private:
    FrameStore& store_;                                               // where they go
    std::array<std::uint8_t, kFramesPerBlock * kFrameBytes> bytes_{}; // the frames held
    std::size_t held_ = 0;                                            // frames held
    std::int32_t first_ = 0; // frame number of the first frame held
};

// Frames 0 .. count - 1 on their way out of the FrameStore, a block at a time,
// in order. `count` is at most the kMaxFrames the store holds.
class FrameBlocks {
public:
    FrameBlocks(const FrameStore& store, std::uint32_t count) : store_(store), count_(count) {}

    // The next block: the bytes of up to kFramesPerBlock frames, 16 a frame,
    // valid until the next call. Empty once all `count` frames have come.
    std::span<const std::uint8_t> Next();

private:
    const FrameStore& store_;                                         // where they come from
    std::uint32_t count_ = 0;                                         // frames to hand out
    std::uint32_t next_ = 0;                                          // the next frame's number
    std::array<std::uint8_t, kFramesPerBlock * kFrameBytes> bytes_{}; // the last block
};

} // namespace kovax::storage
