// Catching the IoError of a failed file operation in a test.
#pragma once

#include "platform/io_error.h"

#include <gtest/gtest.h>

namespace kovax::test {

// Runs `action` and gives the IoError it throws; fails the test when it throws none.
template <typename Action>
platform::IoError CatchIoError(Action action) {
    try {
        action();
    } catch (const platform::IoError& error) {
        return error;
    }
    ADD_FAILURE() << "no IoError thrown";
    return platform::IoError(0, "");
}

} // namespace kovax::test
