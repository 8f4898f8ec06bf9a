// The sample loader: walks the instruments, prints two lines for each, and
// turns the first sample of every instrument that has one into a digidrum slot
// in the SampleStore.
//
// Header sizes are followed as each file states them: trackers store empty
// instruments in 29, 33 or 263 bytes and some instrument headers in 243, and a
// walk with fixed sizes reads garbage lengths in such files.
#include "driver/run.h"

#include <algorithm>
#include <vector>

namespace kovax::xm {

namespace {

// Instrument layout, offsets from the instrument's first byte.
constexpr std::uint32_t kMinEmptyInstrumentBytes = 29;  // size, name, type, sample count
constexpr std::uint32_t kMinInstrumentHeaderBytes = 33; // ... and the sample header size
constexpr std::uint32_t kMinSampleHeaderBytes = 40;
constexpr std::size_t kInstrumentNameBytes = 22;
constexpr std::uint8_t kSixteenBitFlag = 0x10; // bit 4 of the sample type

// Sample header layout, offsets from the header's first byte.
constexpr std::size_t kSampleFieldBytes = 18; // length .. reserved; the name is not needed
constexpr std::size_t kSampleVolumeAt = 12;
constexpr std::size_t kSampleTypeAt = 14;

std::uint32_t U32At(const std::uint8_t* bytes) {
    return platform::Le32(std::span<const std::uint8_t, 4>(bytes, 4));
}

struct SampleHeader {
    std::uint32_t length = 0; // data bytes in the file
    std::uint8_t volume = 0;  // default volume as stored
    bool sixteenBit = false;  // data are 16-bit deltas
};

SampleHeader ReadSampleHeader(platform::File& file) {
    std::uint8_t raw[kSampleFieldBytes];
    platform::ReadExact(file, raw);
    return SampleHeader{U32At(raw), raw[kSampleVolumeAt],
                        (raw[kSampleTypeAt] & kSixteenBitFlag) != 0};
}

// Reads `count` 8-bit sample values of the first sample into `buffer` and
// undoes the delta coding. 16-bit data are summed as 16-bit values and their
// high bytes kept.
void ReadSampleData(platform::File& file, const SampleHeader& header, std::uint32_t count,
                    std::vector<std::uint8_t>& buffer) {
    if (!header.sixteenBit) {
        platform::ReadExact(file, std::span(buffer.data(), count));
        std::uint8_t running = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            running = static_cast<std::uint8_t>(running + buffer[k]); // modulo 256, intended
            buffer[k] = running;
        }
        return;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * 2);
    platform::ReadExact(file, raw);
    std::uint16_t running = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        running = static_cast<std::uint16_t>(
            running + platform::Le16(std::span<const std::uint8_t, 2>(raw.data() + 2 * k, 2)));
        buffer[k] = static_cast<std::uint8_t>(running >> 8);
    }
}

void Line(Run& run, const std::string& text) {
    platform::PrintLine(run.console, text);
}

} // namespace

void LoadSamples(Run& run, const std::string& name) {
    ModuleData& module = run.module;
    std::vector<std::uint8_t> buffer(kMaxSampleBytes);
    const std::uint32_t storeBytes = std::uint32_t{run.stores.sampleStoreKb} * storage::kBytesPerKb;
    std::uint16_t slot = 1;
    std::uint32_t storeOffset = 0;

    platform::File file = platform::OpenForReading(name);
    platform::SeekTo(file, module.instrumentStart);
    for (std::uint32_t i = 1; i <= module.song.instrumentCount; ++i) {
        const std::uint64_t start = platform::Position(file);
        std::uint8_t head[4 + kInstrumentNameBytes + 1 + 2];
        platform::ReadExact(file, head);
        const std::uint32_t headerSize = U32At(head);
        const std::string instrumentName(reinterpret_cast<const char*>(head + 4),
                                         kInstrumentNameBytes);
        const std::uint16_t sampleCount = platform::Le16(
            std::span<const std::uint8_t, 2>(head + 4 + kInstrumentNameBytes + 1, 2));

        Line(run, "#   :" + std::to_string(slot));
        Line(run, "name:" + instrumentName);

        if (sampleCount == 0) {
            platform::SeekTo(file, start + std::max(headerSize, kMinEmptyInstrumentBytes));
            continue;
        }
        std::uint8_t sizeField[4];
        platform::ReadExact(file, sizeField);
        const std::uint64_t sampleHeaderBytes = std::max(U32At(sizeField), kMinSampleHeaderBytes);
        const std::uint64_t headersStart = start + std::max(headerSize, kMinInstrumentHeaderBytes);

        // Every sample header is read for its length; the first sample is the digidrum.
        SampleHeader first;
        std::uint64_t dataBytes = 0;
        for (std::uint32_t s = 0; s < sampleCount; ++s) {
            platform::SeekTo(file, headersStart + s * sampleHeaderBytes);
            SampleHeader header = ReadSampleHeader(file);
            if (s == 0) {
                first = header;
            }
            dataBytes += header.length;
        }
        const std::uint64_t dataStart = headersStart + sampleCount * sampleHeaderBytes;

        // Length in 8-bit sample bytes: 16-bit data give one byte per value.
        const std::uint32_t length = first.sixteenBit ? first.length / 2 : first.length;
        if (length > static_cast<std::uint32_t>(kMaxSampleBytes)) {
            Line(run,
                 "  *** Sample #" + std::to_string(i) + " is >32000 bytes. (Cut to 32000 bytes.)");
        }
        std::uint32_t kept = std::min(length, static_cast<std::uint32_t>(kMaxSampleBytes));
        module.instrumentVolume[i] = first.volume;
        module.instrumentHasSample[i] = true;

        if (slot > kMaxSlots) {
            module.instrumentSlotMap[i] = 0;
            if (kept > 0) {
                Line(run,
                     "  *** Sample #" + std::to_string(i) + " left out: no free digidrum slot.");
            }
        } else {
            platform::SeekTo(file, dataStart);
            ReadSampleData(file, first, kept, buffer);
            // The file never carries bytes the SampleStore could not hold.
            const std::uint32_t room = storeBytes > storeOffset ? storeBytes - storeOffset : 0;
            if (kept > room) {
                kept = room;
                Line(run, "  *** Sample #" + std::to_string(i) + " cut to fit the sample memory.");
            }
            storage::XmsCopyToBlock(run, buffer.data(), kept, run.stores.sampleStore, storeOffset);
            SampleSlot& target = module.slots[slot];
            target.length = static_cast<std::int32_t>(kept);
            target.volume = first.volume;
            target.name = instrumentName;
            target.storeOffset = static_cast<std::int32_t>(storeOffset);
            storeOffset += kept;
            module.instrumentSlotMap[i] = static_cast<std::uint8_t>(slot);
            ++slot;
        }
        // The next instrument begins after the data of all this instrument's samples.
        platform::SeekTo(file, dataStart + dataBytes);
    }
    module.nextFreeSlot = slot;
    platform::Close(file);
}

} // namespace kovax::xm
