/*
 * Tests the XMS client and the emulated driver behind it. The setting string decides whether there
 * is a driver and how many KB it offers; it is read at the first detection, which the other calls
 * bring about by themselves. From there the tests follow blocks from allocation through copies to
 * release, and check the error codes, the free memory and that a refused call moves nothing.
 * OwnedBlock is tested last but one, as the owner that frees a handle exactly once.
 */
#include "storage/storage.h"
#include "storage/xms_driver.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kovax::storage {
namespace {

// Gives an Xms whose driver has not been looked for yet, so the setting still takes effect at the
// first call.
Xms WithSetting(std::optional<std::string> setting) {
    Xms xms;
    xms.setting = std::move(setting);
    return xms;
}

TEST(XmsSetting, ReadsWholeNumbersNoneAndDefault) {
    // A whole number up to 65535 is valid, leading zeros included, and signs, blanks and suffixes
    // are not. An invalid setting falls back to an installed driver with 65535 KB. "none" counts
    // only in small letters and leaves `kb` at 65535, so `installed` has to be looked at before
    // `kb`.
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
        {"65535", true, true, 65535},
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

TEST(XmsDetect, TheSettingDecidesTheDriverAndItsMemory) {
    struct Case {
        std::optional<std::string> setting;
        bool installed;
        bool settingValid;
        std::uint16_t largestFree;
    } cases[] = {
        {std::nullopt, true, true, 65535},
        {"none", false, true, 0},
        {"1", true, true, 1},
        {"1000", true, true, 1000},
        {"65535", true, true, 65535},
        {"65536", true, false, 65535},
        {"lots", true, false, 65535},
        {"12k", true, false, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        Xms xms = WithSetting(c.setting);
        const XmsDetection found = XmsDetect(xms);
        EXPECT_EQ(found.installed, c.installed);
        EXPECT_EQ(found.settingValid, c.settingValid);
        // With "none" the answer is 0, although the parsed setting still carries 65535 KB.
        EXPECT_EQ(XmsLargestFree(xms), c.largestFree);
    }
}

TEST(XmsDetect, AnInvalidSettingIsReportedByTheFirstDetectionOnly) {
    Xms xms = WithSetting("lots");
    XmsDetection first = XmsDetect(xms);
    EXPECT_FALSE(first.settingValid);
    EXPECT_TRUE(first.installed);
    XmsDetection second = XmsDetect(xms);
    // True here does not mean that the text was valid: a caller that wants to warn about the
    // setting has to keep the first result.
    EXPECT_TRUE(second.settingValid); // the setting is read once
    EXPECT_TRUE(second.installed);
    EXPECT_EQ(XmsLargestFree(xms), 65535);
}

// An operation that failed with `error`.
void ExpectFailure(const XmsStatus& status, std::uint8_t error) {
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, error);
}

TEST(XmsClient, NoDriverFailsEveryOperationWithoutAnErrorCode) {
    Xms xms = WithSetting("none");
    EXPECT_FALSE(XmsDetect(xms).installed);
    const XmsAllocation none = XmsAllocate(xms, 1);
    EXPECT_EQ(none.handle, 0);
    // Error 0 alone is no sign of success: without a driver there is no code to give, and only the
    // handle 0 or `ok` tells that the call failed.
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(XmsLargestFree(xms), 0);
    ExpectFailure(XmsFree(xms, 1), 0);
    std::uint8_t byte = 7;
    ExpectFailure(XmsCopyToBlock(xms, &byte, 1, 1, 0), 0);
    ExpectFailure(XmsCopyFromBlock(xms, 1, 0, 1, &byte), 0);
    EXPECT_EQ(byte, 7);
}

TEST(XmsClient, FindsTheDriverByItselfAndCountsLiveBlocks) {
    Xms xms = WithSetting("1000");
    EXPECT_EQ(XmsLargestFree(xms), 1000); // no XmsDetect before
    const XmsHandle a = XmsAllocate(xms, 600).handle;
    EXPECT_NE(a, 0);
    EXPECT_EQ(XmsLargestFree(xms), 400);
    // One KB more than the 400 left. The request is refused whole, and the free memory stays as it
    // was.
    const XmsAllocation tooLarge = XmsAllocate(xms, 401);
    EXPECT_EQ(tooLarge.handle, 0);
    EXPECT_EQ(tooLarge.error, kXmsNoFreeMemory);
    EXPECT_EQ(XmsLargestFree(xms), 400);
    const XmsAllocation b = XmsAllocate(xms, 400); // exactly what is left
    EXPECT_NE(b.handle, 0);
    EXPECT_NE(b.handle, a);
    EXPECT_EQ(b.error, 0);
    EXPECT_TRUE(XmsFree(xms, b.handle).ok);
    EXPECT_TRUE(XmsFree(xms, a).ok);
    EXPECT_EQ(XmsLargestFree(xms), 1000);
    // The handle was valid until the free above; a second free is refused with a code and adds
    // nothing to the free memory.
    ExpectFailure(XmsFree(xms, a), kXmsInvalidHandle);
    ExpectFailure(XmsFree(xms, 0), kXmsInvalidHandle);
}

TEST(XmsClient, NoFreeMemoryAnswersZeroWithItsCode) {
    Xms xms = WithSetting("0");
    EXPECT_EQ(XmsLargestFree(xms), 0);
    // Shows that handle 0 means failure and not an empty block: a block of 0 KB has a handle like
    // any other.
    EXPECT_NE(XmsAllocate(xms, 0).handle, 0); // a block of 0 KB can still be had
    const XmsAllocation one = XmsAllocate(xms, 1);
    EXPECT_EQ(one.handle, 0);
    EXPECT_EQ(one.error, kXmsNoFreeMemory);

    // The same once every KB is taken.
    Xms full = WithSetting("10");
    ASSERT_NE(XmsAllocate(full, 10).handle, 0);
    EXPECT_EQ(XmsLargestFree(full), 0);
    EXPECT_EQ(XmsAllocate(full, 1).error, kXmsNoFreeMemory);
}

TEST(XmsClient, RunsOutOfHandles) {
    Xms xms;
    for (std::size_t i = 0; i < kXmsHandleCount; ++i) {
        // Blocks of 0 KB keep memory out of it, so the refusal after the loop is about handles
        // alone.
        ASSERT_NE(XmsAllocate(xms, 0).handle, 0) << i;
    }
    const XmsAllocation past = XmsAllocate(xms, 0);
    EXPECT_EQ(past.handle, 0);
    EXPECT_EQ(past.error, kXmsNoFreeHandle);
}

TEST(XmsClient, BlocksAroundTheHugePageSizeAreWholeAndZeroFilled) {
    // From 2048 KB on a block is mapped apart, trimmed to a 2 MB boundary.
    Xms xms;
    // One KB below the limit, the limit itself, one KB above it, and a size that is no multiple of
    // 2 MB.
    for (std::uint16_t kb : {2047, 2048, 2049, 6000}) {
        SCOPED_TRACE(kb);
        const XmsHandle h = XmsAllocate(xms, kb).handle;
        ASSERT_NE(h, 0);
        const std::uint32_t size = std::uint32_t{kb} * 1024;
        // First, middle and last byte: an error in trimming the mapping would most likely show at
        // its ends.
        for (std::uint32_t at : {0u, size / 2, size - 1}) {
            // Starts as 1, so that the zero below must have come from the block.
            std::uint8_t byte = 1;
            ASSERT_TRUE(XmsCopyFromBlock(xms, h, at, 1, &byte).ok);
            EXPECT_EQ(byte, 0) << at;
            const std::uint8_t mark = 0xA5;
            ASSERT_TRUE(XmsCopyToBlock(xms, &mark, 1, h, at).ok);
            ASSERT_TRUE(XmsCopyFromBlock(xms, h, at, 1, &byte).ok);
            EXPECT_EQ(byte, mark) << at;
        }
        std::uint8_t byte = 0;
        // Offset `size` is the first one outside: the block ends where it was asked to, even if
        // more is mapped.
        EXPECT_FALSE(XmsCopyFromBlock(xms, h, size, 1, &byte).ok);
        EXPECT_TRUE(XmsFree(xms, h).ok);
    }
}

TEST(OwnedBlock, FreesItsBlockWhenItGoesAndOnlyOnce) {
    Xms xms = WithSetting("100");
    {
        // 60 + 40 KB use up the whole 100, so the free memory tells at each step which blocks are
        // still held.
        OwnedBlock first(xms, XmsAllocate(xms, 60).handle);
        EXPECT_EQ(XmsLargestFree(xms), 40);
        OwnedBlock moved = std::move(first);
        EXPECT_EQ(first.handle(), 0); // NOLINT: the moved-from owner holds nothing
        EXPECT_NE(moved.handle(), 0);
        OwnedBlock other(xms, XmsAllocate(xms, 40).handle);
        EXPECT_EQ(XmsLargestFree(xms), 0);
        other = std::move(moved); // frees the 40 KB block, takes the 60 KB one
        EXPECT_EQ(XmsLargestFree(xms), 40);
    }
    // Three owners end here, but only the 60 KB block is left to free, and 40 + 60 makes 100
    // again.
    EXPECT_EQ(XmsLargestFree(xms), 100);
}

TEST(XmsClient, CopiesAnyCountInsideABlockAndNothingOutside) {
    Xms xms;
    const XmsHandle h = XmsAllocate(xms, 1).handle;
    // Only the first element is 1, the others are zero from the start, so it is the first byte
    // that proves the copy took place.
    std::uint8_t zeros[1024] = {1};
    ASSERT_TRUE(XmsCopyFromBlock(xms, h, 0, 1024, zeros).ok);
    for (std::uint8_t b : zeros) {
        ASSERT_EQ(b, 0); // blocks are zero-filled when obtained
    }
    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(XmsCopyToBlock(xms, five, 5, h, 1019).ok); // odd offset, ends at the last byte
    std::uint8_t one = 0;
    EXPECT_TRUE(XmsCopyFromBlock(xms, h, 1023, 1, &one).ok);
    EXPECT_EQ(one, 5);
    std::uint8_t three[3] = {};
    // The five bytes lie at 1019 to 1023, so 1020 to 1022 hold 2, 3 and 4.
    EXPECT_TRUE(XmsCopyFromBlock(xms, h, 1020, 3, three).ok); // odd count
    EXPECT_EQ(three[0], 2);
    EXPECT_EQ(three[2], 4);

    // The offset is checked apart from the length: 1025 fails even with a count of 0, while 1020 +
    // 5 = 1025 has a valid offset and a length that is too great. Reading and writing have
    // different codes, as the block is the source in one and the destination in the other.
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
        const XmsStatus status = c.toBlock
                                     ? XmsCopyToBlock(xms, buffer, c.count, c.handle, c.offset)
                                     : XmsCopyFromBlock(xms, c.handle, c.offset, c.count, buffer);
        ExpectFailure(status, c.error);
        // For a read this shows that nothing arrived; for a write the buffer is the source, and
        // the check after the loop covers the block.
        EXPECT_EQ(buffer[0], 9); // nothing moved
    }
    std::uint8_t tail[5] = {};
    ASSERT_TRUE(XmsCopyFromBlock(xms, h, 1019, 5, tail).ok);
    EXPECT_EQ(tail[0], 1);
    EXPECT_EQ(tail[4], 5); // the refused copies changed nothing in the block
}

} // namespace
} // namespace kovax::storage
