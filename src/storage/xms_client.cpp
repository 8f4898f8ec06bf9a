// The XMS client: one driver call per operation, the error code kept in
// lastError, and the driver found on first use.
#include "storage/storage.h"
#include "storage/xms_driver.h"

namespace kovax::storage {

namespace {

// Reads KOVAX_XMS_KB and sets the driver up, once; gives whether the setting was valid.
bool Configure(Xms& xms) {
    if (xms.driver.configured) {
        return true;
    }
    const XmsSettingValue value = ParseXmsSetting(xms.setting);
    ConfigureXmsDriver(xms.driver, value);
    return value.valid;
}

// Steps shared by every operation after detection: clear the error, find the driver.
bool BeginCall(Xms& xms) {
    xms.lastError = 0;
    return xms.entryKnown || XmsDetect(xms).installed;
}

bool Finish(Xms& xms, const XmsAnswer& answer) {
    if (answer.status == 0) {
        xms.lastError = answer.error;
    }
    return answer.status != 0;
}

} // namespace

XmsDetection XmsDetect(Xms& xms) {
    xms.lastError = 0;
    XmsDetection found;
    found.settingValid = Configure(xms);
    xms.entryKnown = DriverInstalled(xms.driver);
    found.installed = xms.entryKnown;
    return found;
}

std::uint16_t XmsLargestFree(Xms& xms) {
    if (!BeginCall(xms)) {
        return 0;
    }
    const XmsAnswer answer = DriverQueryFree(xms.driver);
    Finish(xms, answer);
    return answer.status;
}

XmsHandle XmsAllocate(Xms& xms, std::uint16_t kb) {
    if (!BeginCall(xms)) {
        return 0;
    }
    const XmsAnswer answer = DriverAllocate(xms.driver, kb);
    return Finish(xms, answer) ? answer.handle : 0;
}

bool XmsFree(Xms& xms, XmsHandle handle) {
    if (!BeginCall(xms)) {
        return false;
    }
    return Finish(xms, DriverFree(xms.driver, handle));
}

bool XmsCopyToBlock(Xms& xms, const std::uint8_t* source, std::uint32_t count, XmsHandle handle,
                    std::uint32_t offset) {
    if (!BeginCall(xms)) {
        return false;
    }
    XmsMoveRecord& move = xms.moveRecord;
    move = XmsMoveRecord{};
    move.length = count;
    move.sourceAddress = source;
    move.destHandle = handle;
    move.destOffset = offset;
    return Finish(xms, DriverMove(xms.driver, move));
}

bool XmsCopyFromBlock(Xms& xms, XmsHandle handle, std::uint32_t offset, std::uint32_t count,
                      std::uint8_t* destination) {
    if (!BeginCall(xms)) {
        return false;
    }
    XmsMoveRecord& move = xms.moveRecord;
    move = XmsMoveRecord{};
    move.length = count;
    move.sourceHandle = handle;
    move.sourceOffset = offset;
    move.destAddress = destination;
    return Finish(xms, DriverMove(xms.driver, move));
}

std::uint8_t XmsLastError(const Xms& xms) {
    return xms.lastError;
}

} // namespace kovax::storage
