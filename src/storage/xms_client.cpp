// The XMS client: one driver call per operation, the error code kept in
// lastError, and the driver found on first use.
#include "driver/run.h"
#include "storage/xms_driver.h"

namespace kovax::storage {

namespace {

// Steps shared by every operation after detection: clear the error, find the driver.
bool BeginCall(Run& run) {
    run.xms.lastError = 0;
    return run.xms.entryKnown || XmsDetect(run);
}

bool Finish(Run& run, const XmsAnswer& answer) {
    if (answer.status == 0) {
        run.xms.lastError = answer.error;
    }
    return answer.status != 0;
}

} // namespace

bool XmsDetect(Run& run) {
    Xms& xms = run.xms;
    xms.lastError = 0;
    if (!xms.driver.configured) {
        XmsSettingValue value = ParseXmsSetting(xms.setting);
        if (!value.valid) {
            platform::PrintLine(run.console, "  *** Invalid KOVAX_XMS_KB setting.");
        }
        ConfigureXmsDriver(xms.driver, value);
    }
    xms.entryKnown = DriverInstalled(xms.driver);
    return xms.entryKnown;
}

std::uint16_t XmsLargestFree(Run& run) {
    if (!BeginCall(run)) {
        return 0;
    }
    XmsAnswer answer = DriverQueryFree(run.xms.driver);
    Finish(run, answer);
    return answer.status;
}

XmsHandle XmsAllocate(Run& run, std::uint16_t kb) {
    if (!BeginCall(run)) {
        return 0;
    }
    XmsAnswer answer = DriverAllocate(run.xms.driver, kb);
    return Finish(run, answer) ? answer.handle : 0;
}

bool XmsFree(Run& run, XmsHandle handle) {
    if (!BeginCall(run)) {
        return false;
    }
    return Finish(run, DriverFree(run.xms.driver, handle));
}

bool XmsCopyToBlock(Run& run, const std::uint8_t* source, std::uint32_t count, XmsHandle handle,
                    std::uint32_t offset) {
    if (!BeginCall(run)) {
        return false;
    }
    XmsMoveRecord& move = run.xms.moveRecord;
    move = XmsMoveRecord{};
    move.length = count;
    move.sourceHandle = 0;
    move.sourceAddress = source;
    move.destHandle = handle;
    move.destOffset = offset;
    return Finish(run, DriverMove(run.xms.driver, move));
}

bool XmsCopyFromBlock(Run& run, XmsHandle handle, std::uint32_t offset, std::uint32_t count,
                      std::uint8_t* destination) {
    if (!BeginCall(run)) {
        return false;
    }
    XmsMoveRecord& move = run.xms.moveRecord;
    move = XmsMoveRecord{};
    move.length = count;
    move.sourceHandle = handle;
    move.sourceOffset = offset;
    move.destHandle = 0;
    move.destAddress = destination;
    return Finish(run, DriverMove(run.xms.driver, move));
}

std::uint8_t XmsLastError(const Run& run) {
    return run.xms.lastError;
}

} // namespace kovax::storage
