#include "lzh/lzh.h"

#include <ctime>

namespace kovax::lzh {

namespace {

constexpr int kDosEpochYear = 1980; // year 0 of the DOS date field
constexpr int kDosLastYear = 2107;  // the seven-bit year field ends here
constexpr int kTmEpochYear = 1900;  // year 0 of struct tm

DosStamp Pack(int year, int month, int day, int hour, int minute, int second) {
    DosStamp stamp;
    stamp.date = static_cast<std::uint16_t>((year - kDosEpochYear) << 9 | month << 5 | day);
    // DOS keeps seconds in two-second steps.
    stamp.time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
    return stamp;
}

} // namespace

DosStamp ToDosStamp(std::time_t t) {
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) {
        return Pack(kDosEpochYear, 1, 1, 0, 0, 0);
    }
    const int year = local.tm_year + kTmEpochYear;
    if (year < kDosEpochYear) {
        return Pack(kDosEpochYear, 1, 1, 0, 0, 0);
    }
    if (year > kDosLastYear) {
        return Pack(kDosLastYear, 12, 31, 23, 59, 58);
    }
    // A leap second (tm_sec 60) still fits the five-bit field as 30.
    return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::time_t FromDosStamp(DosStamp stamp) {
    std::tm local{};
    local.tm_year = (stamp.date >> 9) + kDosEpochYear - kTmEpochYear;
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_sec = (stamp.time & 0x1F) * 2;
    local.tm_isdst = -1; // let the C library decide whether summer time applied
    return std::mktime(&local);
}

} // namespace kovax::lzh
