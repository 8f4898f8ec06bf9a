// A run record with the module stores obtained and a module file on disk, for
// the module reader's tests.
#pragma once

#include "support/run_command.h"
#include "support/test_run.h"
#include "support/xm_builder.h"
#include "xm/xm.h"

#include <string>

#include <gtest/gtest.h>

namespace kovax::xm::test {

using namespace kovax::test;

struct XmRun : TestRun {
    TempDir dir;
    std::string file = dir / "song.xm";

    explicit XmRun(const std::string& xmsSetting = "65535") {
        run->xms.setting = xmsSetting;
        EXPECT_TRUE(storage::AllocateModuleStores(*run));
        TakeOutput();
    }

    void Write(const std::vector<std::uint8_t>& bytes) { WriteBytes(file, bytes); }
    void Write(const XmModule& module) { Write(BuildXm(module)); }

    // Reads the header and the patterns, as the driver does before the samples.
    void ReadUpToSamples() {
        ASSERT_TRUE(ReadXmHeader(*run, file));
        ASSERT_EQ(UnpackPatterns(*run, file), UnpackResult::Done);
    }

    storage::RowCell CellAt(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) {
        storage::Row r;
        storage::FetchRow(*run, pattern, row, r);
        return r[channel];
    }

    std::vector<std::uint8_t> SampleBytes(const SampleSlot& slot) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(slot.length));
        storage::XmsCopyFromBlock(*run, run->stores.sampleStore,
                                  static_cast<std::uint32_t>(slot.storeOffset),
                                  static_cast<std::uint32_t>(slot.length), bytes.data());
        return bytes;
    }
};

// Runs `action` and gives the exit code of the IoError it throws (0 if none).
template <typename Action>
int IoErrorCode(Action action) {
    try {
        action();
    } catch (const platform::IoError& error) {
        return error.code();
    }
    return 0;
}

inline XmModule OnePatternModule() {
    XmModule m;
    m.orders = {0};
    m.patterns.push_back(EmptyPattern(4));
    return m;
}

} // namespace kovax::xm::test
