#include "platform/endian.h"
#include "ym/ym.h"

namespace kovax::ym {

namespace {

constexpr std::array<std::uint8_t, 4> kTag{'Y', 'M', '5', '!'};
constexpr std::array<std::uint8_t, 8> kCheckString{'L', 'e', 'O', 'n', 'A', 'r', 'D', '!'};

// Offsets of the header fields.
constexpr std::size_t kTagAt = 0;
constexpr std::size_t kCheckStringAt = 4;
constexpr std::size_t kFrameCountAt = 12;
constexpr std::size_t kAttributesAt = 16;
constexpr std::size_t kDrumCountAt = 20;
constexpr std::size_t kChipClockAt = 22;
constexpr std::size_t kFrameRateAt = 26;
constexpr std::size_t kLoopFrameAt = 28;
constexpr std::size_t kExtraDataSizeAt = 32;

} // namespace

std::uint32_t SwapBytes32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

std::uint16_t SwapBytes16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

void SetYmHeaderDefaults(YmHeader& header) {
    header.tag = kTag;
    header.checkString = kCheckString;
    header.frameCount = SwapBytes32(0);
    // Bit 0 only: the register data are stored register by register. Bit 1 would
    // tell players that our digidrum bytes are signed, but they are stored unsigned.
    header.attributes = SwapBytes32(kYmAttributes);
    header.drumCount = SwapBytes16(0);
    header.chipClock = SwapBytes32(kYmChipClock);
    header.frameRate = SwapBytes16(kYmDefaultFrameRate);
    header.loopFrame = SwapBytes32(0);
    header.extraDataSize = SwapBytes16(0);
}

std::array<std::uint8_t, kYmHeaderBytes> YmHeaderBytes(const YmHeader& header) {
    std::array<std::uint8_t, kYmHeaderBytes> bytes{};
    auto at = [&bytes](std::size_t offset) { return bytes.data() + offset; };
    std::copy(header.tag.begin(), header.tag.end(), at(kTagAt));
    std::copy(header.checkString.begin(), header.checkString.end(), at(kCheckStringAt));
    // Each field is laid out low byte first; the values are already byte-reversed.
    using platform::PutLe16;
    using platform::PutLe32;
    PutLe32(std::span<std::uint8_t, 4>(at(kFrameCountAt), 4), header.frameCount);
    PutLe32(std::span<std::uint8_t, 4>(at(kAttributesAt), 4), header.attributes);
    PutLe16(std::span<std::uint8_t, 2>(at(kDrumCountAt), 2), header.drumCount);
    PutLe32(std::span<std::uint8_t, 4>(at(kChipClockAt), 4), header.chipClock);
    PutLe16(std::span<std::uint8_t, 2>(at(kFrameRateAt), 2), header.frameRate);
    PutLe32(std::span<std::uint8_t, 4>(at(kLoopFrameAt), 4), header.loopFrame);
    PutLe16(std::span<std::uint8_t, 2>(at(kExtraDataSizeAt), 2), header.extraDataSize);
    return bytes;
}

} // namespace kovax::ym
