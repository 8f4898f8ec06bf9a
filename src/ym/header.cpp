// The YM5 header: its values from the replay, and its bytes.
#include "platform/endian.h"
#include "ym/ym.h"

#include <algorithm>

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
// The two-byte drum count before it puts this four-byte field at 22, off a four-byte boundary, so
// a plain struct laid over the bytes would not match.
constexpr std::size_t kChipClockAt = 22;
constexpr std::size_t kFrameRateAt = 26;
constexpr std::size_t kLoopFrameAt = 28;
constexpr std::size_t kExtraDataSizeAt = 32;

} // namespace

std::array<std::uint8_t, kYmHeaderBytes> SerializeYmHeader(const YmHeader& header) {
    std::array<std::uint8_t, kYmHeaderBytes> bytes{};
    // The fixed extent has each subspan below checked at compile time: a field reaching past
    // kYmHeaderBytes does not build.
    const std::span<std::uint8_t, kYmHeaderBytes> out(bytes);
    std::copy(kTag.begin(), kTag.end(), bytes.begin() + kTagAt);
    std::copy(kCheckString.begin(), kCheckString.end(), bytes.begin() + kCheckStringAt);
    // Numbers go high byte first: 300 frames become 00 00 01 2C at offsets 12 to 15.
    platform::PutBe32(out.subspan<kFrameCountAt, 4>(), header.frameCount);
    platform::PutBe32(out.subspan<kAttributesAt, 4>(), header.attributes);
    platform::PutBe16(out.subspan<kDrumCountAt, 2>(), header.drumCount);
    platform::PutBe32(out.subspan<kChipClockAt, 4>(), header.chipClock);
    platform::PutBe16(out.subspan<kFrameRateAt, 2>(), header.frameRate);
    platform::PutBe32(out.subspan<kLoopFrameAt, 4>(), header.loopFrame);
    platform::PutBe16(out.subspan<kExtraDataSizeAt, 2>(), header.extraDataSize);
    return bytes;
}

// Fields not assigned here keep the values a new YmHeader starts with.
YmHeader MakeYmHeader(const ReplayResult& replay, const DigidrumSlots& drums, bool useDigidrums) {
    YmHeader header;
    // The loop frame is checked against this same count: with 100 frames, 99 is kept and 100
    // becomes 0, as does any value when there are no frames.
    const auto frames = static_cast<std::uint32_t>(replay.storedFrames);
    header.frameCount = frames;
    // Slots count from 1, so a next free slot of 4 means 3 drums. WriteDigidrums writes exactly
    // this many entries.
    header.drumCount =
        useDigidrums ? static_cast<std::uint16_t>(drums.nextFreeSlot - 1) : std::uint16_t{0};
    header.frameRate = replay.frameRate;
    // A restart position whose positions produced no frames would send a player
    // past the last frame.
    header.loopFrame = replay.loopFrame < frames ? replay.loopFrame : 0;
    return header;
}

} // namespace kovax::ym
