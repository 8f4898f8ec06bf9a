/*
 * Drives ByteCursor over one fixed array of eight bytes and checks the values read, the offsets
 * and what happens at the end of the data. A cursor is built from a span, a name and an end
 * handler; most tests pass a handler that throws the name, so EndReportedFor can catch it and the
 * text can be compared. Two tests use other handlers, one that returns and one that throws
 * IoError. A part cut with Sub moves its owner on and reports its own name, while a Window leaves
 * the owner where it stands and reports the owner's name.
 */
#include "platform/byte_cursor.h"
#include "platform/io_error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

// What the test end handler throws: the name it was called with.
struct PastEnd {
    std::string what;
};

// Leaves the read by unwinding. The name is copied into a std::string, so the exception does not
// depend on the memory behind the view.
[[noreturn]] void ThrowPastEnd(std::string_view what) {
    throw PastEnd{std::string(what)};
}

void ReturnQuietly(std::string_view) {}

// The name the end handler got from `action`; "" and a failure when it was not called.
std::string EndReportedFor(const std::function<void()>& action) {
    // Only PastEnd is caught. Another exception, such as std::logic_error, passes through to gtest
    // and fails the test.
    try {
        action();
    } catch (const PastEnd& end) {
        return end.what;
    }
    ADD_FAILURE() << "the end handler was not called";
    return "";
}

// 0x80, 0xFF and 0xFE have the top bit set, so sign extension would show, and all eight bytes
// differ, so a value tells which offset it came from.
constexpr std::array<std::uint8_t, 8> kData = {0x80, 0xFF, 0x01, 0xFE, 0x12, 0x34, 0x56, 0x78};

ByteCursor Over(std::span<const std::uint8_t> bytes, std::string_view what = "data") {
    return ByteCursor(bytes, what, &ThrowPastEnd);
}

TEST(ByteCursor, ReadsLittleEndianValuesInOrder) {
    ByteCursor c = Over(kData);
    EXPECT_EQ(c.Size(), 8u);
    EXPECT_EQ(c.U8(), 0x80);
    // Bytes 1 and 2 are FF 01, low byte first: 0xFF + 0x01 * 256 = 0x01FF.
    EXPECT_EQ(c.Le16(), 0x01FF);
    EXPECT_EQ(c.Offset(), 3u);
    EXPECT_EQ(c.Remaining(), 5u);
    // Bytes 3 to 6 are FE 12 34 56, so 0x56 becomes the top byte. The offset is odd: values need
    // no alignment.
    EXPECT_EQ(c.Le32(), 0x563412FEu);
    EXPECT_EQ(c.U8(), 0x78);
    EXPECT_EQ(c.Offset(), 8u);
    EXPECT_EQ(c.Remaining(), 0u);
}

TEST(ByteCursor, BytesAreAViewIntoTheSameMemory) {
    ByteCursor c = Over(kData);
    c.Skip(2);
    std::span<const std::uint8_t> part = c.Bytes(3);
    // Equal addresses, not just equal contents, show that nothing was copied, so a part is valid
    // only as long as the memory under the cursor.
    EXPECT_EQ(part.data(), kData.data() + 2);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(c.Offset(), 5u);
    EXPECT_TRUE(c.Bytes(0).empty());
    EXPECT_EQ(c.Bytes(3).size(), 3u); // exactly to the end
    EXPECT_EQ(c.Remaining(), 0u);
}

TEST(ByteCursor, AReadPastTheEndCallsTheHandlerAndLeavesTheCursorInPlace) {
    struct Case {
        const char* what;
        std::size_t at; // where the cursor stands
        std::function<void(ByteCursor&)> read;
    } cases[] = {
        {"U8 at the end", 8, [](ByteCursor& c) { c.U8(); }},
        {"Le16 with one byte left", 7, [](ByteCursor& c) { c.Le16(); }},
        {"Le32 with three bytes left", 5, [](ByteCursor& c) { c.Le32(); }},
        {"Bytes one more than left", 3, [](ByteCursor& c) { c.Bytes(6); }},
        {"Skip one more than left", 3, [](ByteCursor& c) { c.Skip(6); }},
        {"Sub with its own name", 3, [](ByteCursor& c) { c.Sub(6, "other"); }},
        {"a huge count", 0, [](ByteCursor& c) { c.Skip(SIZE_MAX); }},
    };
    // Each case asks for more than is left: at offset 5 three bytes remain and Le32 needs four, at
    // offset 3 five remain and Bytes asks for six.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor = Over(kData, "song.xm");
        cursor.Skip(c.at);
        // The Sub case expects the owner's name too, not "other": the part was never made, so the
        // failure belongs to the owner.
        EXPECT_EQ(EndReportedFor([&] { c.read(cursor); }), "song.xm");
        EXPECT_EQ(cursor.Offset(), c.at);
        // What is left can still be read.
        EXPECT_EQ(cursor.Bytes(8 - c.at).size(), 8 - c.at);
    }
}

TEST(ByteCursor, AnEndHandlerThatReturnsStillStopsTheRead) {
    ByteCursor c(kData, "data", &ReturnQuietly);
    c.Skip(8);
    // The handler came back, so the cursor itself throws instead of handing out a byte beyond the
    // data.
    EXPECT_THROW(c.U8(), std::logic_error);
    EXPECT_EQ(c.Offset(), 8u);
}

TEST(ByteCursor, ReadPastEndThrowsTheIoErrorOfAShortFile) {
    ByteCursor c(kData, "song.xm", &ThrowReadPastEnd);
    c.Skip(6);
    try {
        // Two bytes are left at offset 6 and four are needed. The handler gets the cursor's name,
        // which ends up in the message.
        c.Le32();
        ADD_FAILURE() << "no IoError thrown";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 100);
        EXPECT_EQ(std::string(error.what()), "read past the end of song.xm");
    }
}

TEST(ByteCursor, SeekToMayGoPastTheEndAndTheNextReadFails) {
    ByteCursor c = Over(kData);
    c.SeekTo(8); // the end itself
    EXPECT_EQ(c.Remaining(), 0u);
    // Seeking this far is no failure by itself. Remaining must then be 0 and not 8 - 1000, which
    // would wrap to a huge unsigned number.
    c.SeekTo(1000);
    EXPECT_EQ(c.Offset(), 1000u);
    EXPECT_EQ(c.Remaining(), 0u);
    EXPECT_EQ(EndReportedFor([&] { c.U8(); }), "data");
    EXPECT_EQ(EndReportedFor([&] { c.Skip(1); }), "data");
    EXPECT_EQ(c.Offset(), 1000u);
    c.SeekTo(4);
    EXPECT_EQ(c.U8(), 0x12);
    c.SeekTo(0);
    EXPECT_EQ(c.U8(), 0x80);
}

TEST(ByteCursor, SubReadsItsBytesAloneAndMovesTheOwnerPastThem) {
    ByteCursor c = Over(kData, "module");
    c.Skip(1);
    // Takes bytes 1 to 3. From here on the two cursors move independently, so the failed read in
    // the part below does not disturb the owner at offset 4.
    ByteCursor sub = c.Sub(3, "pattern");
    EXPECT_EQ(c.Offset(), 4u);
    EXPECT_EQ(sub.Size(), 3u);
    EXPECT_EQ(sub.Offset(), 0u);
    EXPECT_EQ(sub.Le16(), 0x01FF);
    EXPECT_EQ(sub.U8(), 0xFE);
    EXPECT_EQ(EndReportedFor([&] { sub.U8(); }), "pattern"); // not the owner's next byte
    EXPECT_EQ(c.U8(), 0x12);

    ByteCursor named = c.Sub(3, "member header");
    EXPECT_EQ(named.Size(), 3u);
    EXPECT_EQ(EndReportedFor([&] { named.Skip(4); }), "member header");
    EXPECT_EQ(c.Remaining(), 0u);
    EXPECT_EQ(c.Sub(0, "empty").Size(), 0u); // an empty part at the end is no failure
}

TEST(ByteCursor, WindowClampsToTheDataAndLeavesTheOwnerAlone) {
    struct Case {
        std::uint64_t offset;
        std::uint64_t count;
        std::size_t size; // bytes the window holds
    } cases[] = {
        {2, 3, 3},        // inside
        {2, 6, 6},        // exactly to the end
        {2, 7, 6},        // one more than the data hold
        {0, 1u << 31, 8}, // far more than the data hold
        {8, 1, 0},        // at the end
        {100, 5, 0},      // beyond the end
    };
    // The expected size is the smaller of count and 8 - offset, and 0 from offset 8 on: offset 2
    // with count 7 gives 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        ByteCursor owner = Over(kData, "module");
        // Moves the owner off 0, so a window measured from the owner's position instead of the
        // start of its data would give the wrong byte below.
        owner.Skip(1);
        ByteCursor window = owner.Window(c.offset, c.count);
        EXPECT_EQ(owner.Offset(), 1u);
        EXPECT_EQ(window.Size(), c.size);
        EXPECT_EQ(window.Offset(), 0u);
        if (c.size > 0) {
            EXPECT_EQ(window.U8(), kData[c.offset]);
            window.Skip(c.size - 1);
        }
        // The window is now empty or read to its end. Asking for too much is not reported when a
        // window is made, only by the read that runs out.
        EXPECT_EQ(EndReportedFor([&] { window.U8(); }), "module");
    }
}

} // namespace
} // namespace kovax::platform
