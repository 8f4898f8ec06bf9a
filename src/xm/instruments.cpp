// The instrument reader: instrument heads, sample headers and sample data, as
// records; it prints nothing and stores nothing.
//
// Header sizes are followed as each file states them, since trackers differ:
// FastTracker II stores an empty instrument in 33 bytes, DigiTrakker in 29 (so
// does 4-mat's eternity.xm), ModPlug Tracker 1.10 to 1.16 in 263 with a sample
// header size of 0 (early Sk@le Tracker versions write 0 there too), and
// ModPlug Tracker 1.0 alpha writes instrument headers of 245 bytes. A walk
// with fixed sizes reads garbage lengths in such files. Sizes below what the
// fields need are raised to it.
#include "xm/module_parts.h"

#include <algorithm>

namespace kovax::xm {

namespace {

// Instrument layout, offsets from the instrument's first byte.
constexpr std::uint32_t kMinEmptyInstrumentBytes = 29;  // size, name, type, sample count
constexpr std::uint32_t kMinInstrumentHeaderBytes = 33; // ... and the sample header size
constexpr std::size_t kInstrumentNameBytes = 22;

// The volume envelope's type byte, bit 0 on; it lies in the part of the
// instrument header that only instruments with samples have.
constexpr std::uint32_t kVolumeEnvelopeTypeAt = 233;
constexpr std::uint8_t kEnvelopeOn = 0x01;

// Sample header layout, offsets from the header's first byte.
constexpr std::uint32_t kMinSampleHeaderBytes = 40;
constexpr std::size_t kSampleLoopStartAt = 4;
constexpr std::size_t kSampleLoopLengthAt = 8;
constexpr std::size_t kSampleVolumeAt = 12;
constexpr std::size_t kSampleFinetuneAt = 13;
constexpr std::size_t kSampleTypeAt = 14;
constexpr std::size_t kSampleRelativeNoteAt = 16;
constexpr std::size_t kSampleFieldBytes = 18;  // length .. reserved; the name is not needed
constexpr std::uint8_t kSixteenBitFlag = 0x10; // bit 4 of the sample type
constexpr std::uint8_t kLoopTypeBits = 0x03;   // bits 0-1 of the sample type

SampleHeader ReadSampleHeader(platform::ByteCursor header) {
    const auto fields = header.Bytes(kSampleFieldBytes);
    SampleHeader sample;
    sample.length = platform::Le32(fields.first<4>());
    sample.loopStart = platform::Le32(fields.subspan<kSampleLoopStartAt, 4>());
    sample.loopLength = platform::Le32(fields.subspan<kSampleLoopLengthAt, 4>());
    sample.loopType = fields[kSampleTypeAt] & kLoopTypeBits;
    sample.volume = fields[kSampleVolumeAt];
    sample.finetune = static_cast<std::int8_t>(fields[kSampleFinetuneAt]);
    sample.sixteenBit = (fields[kSampleTypeAt] & kSixteenBitFlag) != 0;
    sample.relativeNote = static_cast<std::int8_t>(fields[kSampleRelativeNoteAt]);
    return sample;
}

} // namespace

InstrumentHead ReadInstrumentHead(platform::ByteCursor& module) {
    InstrumentHead head;
    head.start = module.Offset();
    head.headerSize = module.Le32();
    const auto name = module.Bytes(kInstrumentNameBytes);
    head.name.assign(name.begin(), name.end());
    module.U8(); // the instrument type
    head.sampleCount = module.Le16();
    head.end = head.start + std::max(head.headerSize, kMinEmptyInstrumentBytes);
    return head;
}

InstrumentSamples ReadInstrumentSamples(platform::ByteCursor& module, const InstrumentHead& head) {
    const std::uint64_t sampleHeaderBytes = std::max(module.Le32(), kMinSampleHeaderBytes);
    const std::uint64_t headersStart =
        head.start + std::max(head.headerSize, kMinInstrumentHeaderBytes);

    // Every sample header is read for its length; the first sample is the digidrum.
    InstrumentSamples samples;
    // A header too short to hold the envelope type has no envelope on; a file
    // that ends inside it is not read for it.
    if (head.headerSize > kVolumeEnvelopeTypeAt) {
        platform::ByteCursor type = module.Window(head.start + kVolumeEnvelopeTypeAt, 1);
        samples.volumeEnvelope = type.Remaining() == 1 && (type.U8() & kEnvelopeOn) != 0;
    }
    std::uint64_t dataBytes = 0;
    for (std::uint32_t s = 0; s < head.sampleCount; ++s) {
        const SampleHeader header = ReadSampleHeader(
            module.Window(headersStart + s * sampleHeaderBytes, sampleHeaderBytes));
        if (s == 0) {
            samples.first = header;
        }
        dataBytes += header.length;
    }
    samples.dataStart = headersStart + head.sampleCount * sampleHeaderBytes;
    samples.end = samples.dataStart + dataBytes;
    module.SeekTo(samples.end);
    return samples;
}

std::uint32_t SampleValueCount(const SampleHeader& header) {
    return header.sixteenBit ? header.length / 2 : header.length;
}

std::vector<std::uint8_t> DecodeSample(const platform::ByteCursor& module,
                                       const InstrumentSamples& samples, std::uint32_t count) {
    const std::uint32_t bytesPerValue = samples.first.sixteenBit ? 2 : 1;
    platform::ByteCursor data =
        module.Window(samples.dataStart, std::uint64_t{count} * bytesPerValue);
    std::vector<std::uint8_t> values(count);
    if (!samples.first.sixteenBit) {
        std::uint8_t running = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            running = static_cast<std::uint8_t>(running + data.U8()); // modulo 256, intended
            values[k] = running;
        }
        return values;
    }
    std::uint16_t running = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        running = static_cast<std::uint16_t>(running + data.Le16()); // modulo 65536, intended
        values[k] = static_cast<std::uint8_t>(running >> 8);
    }
    return values;
}

} // namespace kovax::xm

namespace kovax::xm {

std::vector<std::int16_t> FirstSampleValues(std::span<const std::uint8_t> module,
                                            const InstrumentInfo& info) {
    const std::uint64_t start = std::min<std::uint64_t>(info.dataStart, module.size());
    const std::span<const std::uint8_t> data = module.subspan(
        static_cast<std::size_t>(start),
        static_cast<std::size_t>(std::min<std::uint64_t>(info.dataBytes, module.size() - start)));
    std::vector<std::int16_t> values;
    if (!info.sixteenBit) {
        values.reserve(data.size());
        std::uint8_t running = 0;
        for (const std::uint8_t delta : data) {
            running = static_cast<std::uint8_t>(running + delta); // modulo 256, intended
            values.push_back(static_cast<std::int16_t>(static_cast<std::int8_t>(running) * 256));
        }
        return values;
    }
    values.reserve(data.size() / 2);
    std::uint16_t running = 0;
    for (std::size_t k = 0; k + 1 < data.size(); k += 2) {
        running =
            static_cast<std::uint16_t>(running + (data[k] | data[k + 1] << 8)); // modulo 65536
        values.push_back(static_cast<std::int16_t>(running));
    }
    return values;
}

} // namespace kovax::xm
