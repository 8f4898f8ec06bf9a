// The emulated XMS driver. It answers the installation check and functions
// 08h (query free memory), 09h (allocate), 0Ah (free) and 0Bh (move) with the
// statuses and error codes of the eXtended Memory Specification.
#pragma once

#include "storage/storage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kovax::storage {

// What one driver function answers.
struct XmsAnswer {
    std::uint16_t status = 0; // 08h: largest free block in KB; others: 1 success, 0 failure
    std::uint8_t error = 0;   // the error code when status is 0
    XmsHandle handle = 0;     // 09h: the new block's handle
};

// Result of reading the KOVAX_XMS_KB setting.
struct XmsSettingValue {
    bool valid = true;     // false: the setting could not be read and the default applies
    bool installed = true; // false for "none": a machine without a driver
    std::uint32_t kb = kDefaultXmsKb; // free extended memory at start
};

// Reads the setting: unset gives the default, "none" no driver, a whole number
// 0..65535 that many KB; anything else is invalid and gives the default.
XmsSettingValue ParseXmsSetting(const std::optional<std::string>& setting);

// Sets the driver up from a parsed setting.
void ConfigureXmsDriver(XmsDriver& driver, const XmsSettingValue& value);

bool DriverInstalled(const XmsDriver& driver); // the installation check answers 80h
XmsAnswer DriverQueryFree(const XmsDriver& driver);
XmsAnswer DriverAllocate(XmsDriver& driver, std::uint16_t kb);
XmsAnswer DriverFree(XmsDriver& driver, XmsHandle handle);
XmsAnswer DriverMove(XmsDriver& driver, const XmsMoveRecord& move);
// Function 0Bh into ordinary memory only: a move into a block fails with
// kXmsInvalidDestHandle, and nothing of the driver changes.
XmsAnswer DriverMoveOut(const XmsDriver& driver, const XmsMoveRecord& move);

} // namespace kovax::storage
