#include "storage/storage.h"
#include "storage/xms_driver.h"
#include "support/test_run.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kovax::storage {
namespace {

using test::TestRun;

TEST(XmsSetting, ReadsWholeNumbersNoneAndDefault) {
    struct Case {
        std::optional<std::string> setting;
        bool valid;
        bool installed;
        std::uint32_t kb;
    } cases[] = {
        {std::nullopt, true, true, 65535},
        {"none", true, false, 65535},
        {"0", true, true, 0},
        {"1000", true, true, 1000},
        {"065535", true, true, 65535},
        {"65536", false, true, 65535},
        {"-1", false, true, 65535},
        {"", false, true, 65535},
        {" 12", false, true, 65535},
        {"12k", false, true, 65535},
        {"NONE", false, true, 65535},
        {"+5", false, true, 65535},
    };
    for (const Case& c : cases) {
        XmsSettingValue v = ParseXmsSetting(c.setting);
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        EXPECT_EQ(v.valid, c.valid);
        EXPECT_EQ(v.installed, c.installed);
        EXPECT_EQ(v.kb, c.kb);
    }
}

TEST(XmsClient, InvalidSettingWarnsOnceWhenTheDriverIsFirstAskedFor) {
    TestRun t;
    t->xms.setting = "lots";
    EXPECT_EQ(t.TakeOutput(), "");
    EXPECT_TRUE(XmsDetect(*t));
    EXPECT_TRUE(XmsDetect(*t));
    EXPECT_EQ(t.TakeOutput(), "  *** Invalid KOVAX_XMS_KB setting.\n");
    EXPECT_EQ(XmsLargestFree(*t), 65535);
}

TEST(XmsClient, NoDriverFailsEveryOperationWithoutAnErrorCode) {
    TestRun t;
    t->xms.setting = "none";
    EXPECT_FALSE(XmsDetect(*t));
    EXPECT_EQ(XmsAllocate(*t, 1), 0);
    EXPECT_EQ(XmsLastError(*t), 0);
    EXPECT_EQ(XmsLargestFree(*t), 0);
    EXPECT_FALSE(XmsFree(*t, 1));
    std::uint8_t byte = 0;
    EXPECT_FALSE(XmsCopyToBlock(*t, &byte, 1, 1, 0));
    EXPECT_EQ(XmsLastError(*t), 0);
}

TEST(XmsClient, FindsTheDriverByItselfAndCountsLiveBlocks) {
    TestRun t;
    t->xms.setting = "1000";
    EXPECT_EQ(XmsLargestFree(*t), 1000); // no XmsDetect before
    XmsHandle a = XmsAllocate(*t, 600);
    EXPECT_NE(a, 0);
    EXPECT_EQ(XmsLargestFree(*t), 400);
    EXPECT_EQ(XmsAllocate(*t, 500), 0);
    EXPECT_EQ(XmsLastError(*t), kXmsNoFreeMemory);
    EXPECT_EQ(XmsLargestFree(*t), 400);
    EXPECT_EQ(XmsLastError(*t), 0); // a successful operation clears the code
    EXPECT_TRUE(XmsFree(*t, a));
    EXPECT_EQ(XmsLargestFree(*t), 1000);
    EXPECT_FALSE(XmsFree(*t, a));
    EXPECT_EQ(XmsLastError(*t), kXmsInvalidHandle);
    EXPECT_FALSE(XmsFree(*t, 0));
    EXPECT_EQ(XmsLastError(*t), kXmsInvalidHandle);
}

TEST(XmsClient, NoFreeMemoryAnswersZeroWithItsCode) {
    TestRun t;
    t->xms.setting = "0";
    EXPECT_EQ(XmsLargestFree(*t), 0);
    EXPECT_EQ(XmsLastError(*t), kXmsNoFreeMemory);
    EXPECT_NE(XmsAllocate(*t, 0), 0); // a block of 0 KB can still be had
    EXPECT_EQ(XmsAllocate(*t, 1), 0);
    EXPECT_EQ(XmsLastError(*t), kXmsNoFreeMemory);
}

TEST(XmsClient, RunsOutOfHandles) {
    TestRun t;
    for (std::size_t i = 0; i < kXmsHandleCount; ++i) {
        ASSERT_NE(XmsAllocate(*t, 0), 0);
    }
    EXPECT_EQ(XmsAllocate(*t, 0), 0);
    EXPECT_EQ(XmsLastError(*t), kXmsNoFreeHandle);
}

TEST(XmsClient, CopiesAnyCountInsideABlockAndNothingOutside) {
    TestRun t;
    XmsHandle h = XmsAllocate(*t, 1);
    std::uint8_t zeros[1024] = {1};
    ASSERT_TRUE(XmsCopyFromBlock(*t, h, 0, 1024, zeros));
    for (std::uint8_t b : zeros) {
        ASSERT_EQ(b, 0); // blocks are zero-filled when obtained
    }
    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(XmsCopyToBlock(*t, five, 5, h, 1019)); // odd offset, ends at the last byte
    std::uint8_t one = 0;
    EXPECT_TRUE(XmsCopyFromBlock(*t, h, 1023, 1, &one));
    EXPECT_EQ(one, 5);

    struct Case {
        const char* what;
        bool toBlock;
        XmsHandle handle;
        std::uint32_t offset;
        std::uint32_t count;
        std::uint8_t error;
    } cases[] = {
        {"past the end", true, h, 1020, 5, kXmsInvalidLength},
        {"offset beyond", true, h, 1025, 0, kXmsInvalidDestOffset},
        {"no such block", true, 9, 0, 1, kXmsInvalidDestHandle},
        {"read past the end", false, h, 1023, 2, kXmsInvalidLength},
        {"read offset beyond", false, h, 2000, 1, kXmsInvalidSourceOffset},
        {"read no such block", false, 0x7777, 0, 1, kXmsInvalidSourceHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        bool ok = c.toBlock ? XmsCopyToBlock(*t, buffer, c.count, c.handle, c.offset)
                            : XmsCopyFromBlock(*t, c.handle, c.offset, c.count, buffer);
        EXPECT_FALSE(ok);
        EXPECT_EQ(XmsLastError(*t), c.error);
        EXPECT_EQ(buffer[0], 9); // nothing moved
    }
    std::uint8_t tail[5] = {};
    ASSERT_TRUE(XmsCopyFromBlock(*t, h, 1019, 5, tail));
    EXPECT_EQ(tail[4], 5); // the refused copies changed nothing in the block
}

} // namespace
} // namespace kovax::storage
