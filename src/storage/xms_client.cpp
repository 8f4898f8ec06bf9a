// The XMS client: one driver call per operation, its result handed back, and
// the driver found on first use.
#include "storage/storage.h"
#include "storage/xms_driver.h"

#include <utility>

namespace kovax::storage {

namespace {

// Reads KOVAX_XMS_KB and sets the driver up, once; gives whether the setting was valid.
bool Configure(Xms& xms) {
    // Configuring again would empty the block table, so it runs once. Only that first run can
    // report an invalid setting, and BeginCall drops the answer: call XmsDetect before the other
    // operations to learn of it.
    if (xms.driver.configured) {
        return true;
    }
    const XmsSettingValue value = ParseXmsSetting(xms.setting);
    ConfigureXmsDriver(xms.driver, value);
    return value.valid;
}

// Finds the driver on first use.
bool BeginCall(Xms& xms) {
    return xms.entryKnown || XmsDetect(xms).installed;
}

XmsStatus StatusOf(const XmsAnswer& answer) {
    return answer.status != 0 ? XmsStatus{true, 0} : XmsStatus{false, answer.error};
}

} // namespace

XmsDetection XmsDetect(Xms& xms) {
    XmsDetection found;
    found.settingValid = Configure(xms);
    xms.entryKnown = DriverInstalled(xms.driver);
    found.installed = xms.entryKnown;
    return found;
}

// For this function the driver's status is the free KB itself; 0 stands for no driver as well as
// for nothing free.
std::uint16_t XmsLargestFree(Xms& xms) {
    return BeginCall(xms) ? DriverQueryFree(xms.driver).status : std::uint16_t{0};
}

XmsAllocation XmsAllocate(Xms& xms, std::uint16_t kb) {
    if (!BeginCall(xms)) {
        return XmsAllocation{};
    }
    const XmsAnswer answer = DriverAllocate(xms.driver, kb);
    return answer.status != 0 ? XmsAllocation{answer.handle, 0} : XmsAllocation{0, answer.error};
}

XmsStatus XmsFree(Xms& xms, XmsHandle handle) {
    if (!BeginCall(xms)) {
        return XmsStatus{};
    }
    return StatusOf(DriverFree(xms.driver, handle));
}

XmsStatus XmsCopyToBlock(Xms& xms, const std::uint8_t* source, std::uint32_t count,
                         XmsHandle handle, std::uint32_t offset) {
    if (!BeginCall(xms)) {
        return XmsStatus{};
    }
    // Move reads a handle of 0 as ordinary memory at the given address, so each copy fills in one
    // handle and one address.
    XmsMoveRecord move;
    move.length = count;
    move.sourceAddress = source;
    move.destHandle = handle;
    move.destOffset = offset;
    return StatusOf(DriverMove(xms.driver, move));
}

XmsStatus XmsCopyFromBlock(const Xms& xms, XmsHandle handle, std::uint32_t offset,
                           std::uint32_t count, std::uint8_t* destination) {
    // A block exists only once the driver was found.
    if (!xms.entryKnown) {
        return XmsStatus{};
    }
    XmsMoveRecord move;
    move.length = count;
    move.sourceHandle = handle;
    move.sourceOffset = offset;
    move.destAddress = destination;
    return StatusOf(DriverMoveOut(xms.driver, move));
}

// The source gives up its handle, so the block does not end up with two owners that both free it.
OwnedBlock::OwnedBlock(OwnedBlock&& other) noexcept
    : xms_(other.xms_), handle_(std::exchange(other.handle_, 0)) {}

OwnedBlock& OwnedBlock::operator=(OwnedBlock&& other) noexcept {
    // Without this test a self-move would free the block it is meant to keep.
    if (this != &other) {
        Free();
        xms_ = other.xms_;
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void OwnedBlock::Free() {
    if (handle_ != 0) {
        XmsFree(*xms_, handle_);
        // The driver hands out the lowest free handle again, so a stale one could free a newer
        // owner's block: free 1, allocate, and 1 is back in use.
        handle_ = 0;
    }
}

} // namespace kovax::storage
