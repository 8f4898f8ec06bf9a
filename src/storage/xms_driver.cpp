/*
 * Emulates an extended-memory driver inside the process, with a table of slots whose memory is
 * mapped from the system and whose handles are slot numbers plus one. A setting is parsed first
 * and then sizes the driver; that step must precede allocation, since it is what creates the
 * slots. Free memory is not stored but worked out from the live blocks, and both move entry points
 * share one routine that checks everything before it copies.
 */
#include "storage/xms_driver.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>

namespace kovax::storage {

namespace {

// The blocks are mapped, zero-filled, straight from the system. Blocks of at
// least this size are aligned to it and asked for as huge pages where the
// system has them: the 2 MB FrameStore then costs one page fault instead of 512.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

XmsBlock::XmsBlock(std::size_t size) : size_(size) {
    // mmap refuses a length of 0, so an empty block still maps one byte's page while size_ stays
    // 0.
    const std::size_t length = std::max<std::size_t>(size, 1);
    const bool huge = length >= kHugePage;
    // The extra 2 MB leave room for an aligned start: a 2 MB block mapped at address 3 MB skips 1
    // MB to 4 MB, and the last 1 MB is surplus. An aligned region skips 0.
    const std::size_t mapped = huge ? length + kHugePage : length;
    void* region =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<std::uint8_t*>(region);
    if (huge) {
        // Keep the aligned part; the pages before and after it go back.
        const std::size_t skip =
            (kHugePage - reinterpret_cast<std::uintptr_t>(region) % kHugePage) % kHugePage;
        if (skip > 0) {
            ::munmap(region, skip);
        }
        start += skip;
        if (mapped - skip > length) {
            ::munmap(start + length, mapped - skip - length);
        }
#ifdef MADV_HUGEPAGE
        ::madvise(start, length, MADV_HUGEPAGE); // a hint: the block works without
#endif
    }
    bytes_ = std::unique_ptr<std::uint8_t, Free>(start, Free{length});
}

void XmsBlock::Free::operator()(std::uint8_t* bytes) const {
    ::munmap(bytes, length);
}

namespace {

XmsAnswer Fail(std::uint8_t error) {
    return XmsAnswer{0, error, 0};
}

XmsAnswer Succeed(XmsHandle handle = 0) {
    return XmsAnswer{1, 0, handle};
}

std::uint32_t UsedKb(const XmsDriver& driver) {
    std::uint32_t used = 0;
    for (const auto& block : driver.blocks) {
        if (block) {
            used += static_cast<std::uint32_t>(block->size() / kBytesPerKb);
        }
    }
    return used;
}

// The block behind a live handle, or nullptr; const for a const driver.
template <class Driver>
auto* Block(Driver& driver, XmsHandle handle) {
    using Found = decltype(&*driver.blocks[0]);
    if (handle == 0 || handle > driver.blocks.size() || !driver.blocks[handle - 1u]) {
        return static_cast<Found>(nullptr);
    }
    return &*driver.blocks[handle - 1u];
}

// Function 0Bh for either kind of driver: a const one moves nothing into a
// block, as nothing of it may change.
template <class Driver>
XmsAnswer Move(Driver& driver, const XmsMoveRecord& move) {
    const std::uint8_t* source = move.sourceAddress;
    std::uint8_t* dest = move.destAddress;
    const XmsBlock* sourceBlock = nullptr;
    // Handle 0 means ordinary memory, where a null address passes only for a zero length. Both
    // handles are settled before any offset, which fixes the error reported when several things
    // are wrong.
    if (move.sourceHandle != 0) {
        sourceBlock = Block(driver, move.sourceHandle);
        if (sourceBlock == nullptr) {
            return Fail(kXmsInvalidSourceHandle);
        }
    } else if (source == nullptr && move.length > 0) {
        return Fail(kXmsInvalidSourceHandle);
    }
    XmsBlock* destBlock = nullptr;
    if (move.destHandle != 0) {
        // The branch must be constexpr: for a const driver Block gives a const pointer, which
        // would not convert to destBlock.
        if constexpr (std::is_const_v<Driver>) {
            return Fail(kXmsInvalidDestHandle);
        } else {
            destBlock = Block(driver, move.destHandle);
            if (destBlock == nullptr) {
                return Fail(kXmsInvalidDestHandle);
            }
        }
    } else if (dest == nullptr && move.length > 0) {
        return Fail(kXmsInvalidDestHandle);
    }
    // A copy that does not lie wholly inside its block moves nothing.
    if (sourceBlock != nullptr) {
        if (move.sourceOffset > sourceBlock->size()) {
            return Fail(kXmsInvalidSourceOffset);
        }
        // The offset check above keeps this subtraction from wrapping. In a 1024-byte block,
        // offset 1000 leaves 24: length 24 passes, 25 fails.
        if (move.length > sourceBlock->size() - move.sourceOffset) {
            return Fail(kXmsInvalidLength);
        }
        source = sourceBlock->data() + move.sourceOffset;
    }
    if (destBlock != nullptr) {
        if (move.destOffset > destBlock->size()) {
            return Fail(kXmsInvalidDestOffset);
        }
        if (move.length > destBlock->size() - move.destOffset) {
            return Fail(kXmsInvalidLength);
        }
        dest = destBlock->data() + move.destOffset;
    }
    // A zero length may come with null pointers, which memmove must not be given. It is memmove
    // rather than memcpy because both ends can lie in one block.
    if (move.length > 0) {
        std::memmove(dest, source, move.length);
    }
    return Succeed();
}

} // namespace

XmsSettingValue ParseXmsSetting(const std::optional<std::string>& setting) {
    XmsSettingValue value;
    if (!setting) {
        return value;
    }
    if (*setting == "none") {
        value.installed = false;
        return value;
    }
    const char* first = setting->data();
    const char* last = first + setting->size();
    std::uint32_t kb = 0;
    auto [end, err] = std::from_chars(first, last, kb);
    // Tests the first character only; the rest is caught below: 640k leaves end before last, and
    // 70000 exceeds 65535, the most a 16-bit KB count holds.
    bool digitsOnly = !setting->empty() && (*setting)[0] >= '0' && (*setting)[0] <= '9';
    if (!digitsOnly || err != std::errc() || end != last || kb > 65535) {
        value.valid = false;
        return value;
    }
    value.kb = kb;
    return value;
}

void ConfigureXmsDriver(XmsDriver& driver, const XmsSettingValue& value) {
    driver.configured = true;
    driver.installed = value.installed;
    driver.totalKb = value.installed ? value.kb : 0;
    // Clearing first drops every block, so handles given out earlier become invalid.
    driver.blocks.clear();
    driver.blocks.resize(kXmsHandleCount);
}

bool DriverInstalled(const XmsDriver& driver) {
    return driver.installed;
}

XmsAnswer DriverQueryFree(const XmsDriver& driver) {
    // Memory is counted, not placed, so there is no fragmentation and the largest block is simply
    // all that is left.
    std::uint32_t used = UsedKb(driver);
    std::uint32_t largest = driver.totalKb > used ? driver.totalKb - used : 0;
    if (largest == 0) {
        return Fail(kXmsNoFreeMemory); // all extended memory is allocated
    }
    return XmsAnswer{static_cast<std::uint16_t>(largest), 0, 0};
}

XmsAnswer DriverAllocate(XmsDriver& driver, std::uint16_t kb) {
    XmsHandle handle = 0;
    for (std::size_t i = 0; i < driver.blocks.size(); ++i) {
        if (!driver.blocks[i]) {
            handle = static_cast<XmsHandle>(i + 1);
            break;
        }
    }
    if (handle == 0) {
        return Fail(kXmsNoFreeHandle);
    }
    std::uint32_t used = UsedKb(driver);
    std::uint32_t free = driver.totalKb > used ? driver.totalKb - used : 0;
    // With 1000 KB in total and 600 used, 400 is granted and 401 refused. A request for 0 passes
    // even with nothing left and still uses up a handle.
    if (kb > free) {
        return Fail(kXmsNoFreeMemory);
    }
    // A failed mapping throws std::bad_alloc here instead of giving an error answer.
    driver.blocks[handle - 1u].emplace(static_cast<std::size_t>(kb) * kBytesPerKb);
    return Succeed(handle);
}

XmsAnswer DriverFree(XmsDriver& driver, XmsHandle handle) {
    if (Block(driver, handle) == nullptr) {
        return Fail(kXmsInvalidHandle);
    }
    driver.blocks[handle - 1u].reset();
    return Succeed();
}

XmsAnswer DriverMove(XmsDriver& driver, const XmsMoveRecord& move) {
    return Move(driver, move);
}

XmsAnswer DriverMoveOut(const XmsDriver& driver, const XmsMoveRecord& move) {
    return Move(driver, move);
}

} // namespace kovax::storage
