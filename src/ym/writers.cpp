// The YM5 and YM3b writers. Both store the register data register by
// register: all frames' R0, then all frames' R1, and so on.
#include "platform/endian.h"
#include "ym/ym.h"

#include <algorithm>
#include <vector>

namespace kovax::ym {

namespace {

constexpr std::size_t kOutputBufferBytes = 4096;
constexpr std::size_t kFramesPerFetch = 4096; // 64 KB of frames per copy from the FrameStore
constexpr std::uint8_t kRegistersPerPass = 4; // registers written per pass over the FrameStore
constexpr std::uint8_t kYm5Registers = 16;
constexpr std::uint8_t kYm3bRegisters = 14; // R14 and R15 have no place in YM3b
constexpr std::array<std::uint8_t, 4> kEndMarker{'E', 'n', 'd', '!'};
constexpr std::array<std::uint8_t, 4> kYm3bTag{'Y', 'M', '3', 'b'};
constexpr std::uint8_t kSignFlip = 128; // stored samples are signed, YM5 digidrums unsigned

// A text up to its first zero byte, then one zero byte of its own.
void WriteText(platform::ByteSink& out, const std::string& text) {
    const std::size_t length = std::min(text.find('\0'), text.size());
    if (length > 0) {
        std::vector<std::uint8_t> bytes(text.begin(),
                                        text.begin() + static_cast<std::ptrdiff_t>(length));
        out.Write(bytes);
    }
    const std::uint8_t zero[1] = {0};
    out.Write(zero);
}

// Each slot's length, then its bytes with the top bit inverted (value + 128).
void WriteDigidrums(platform::ByteSink& out, const DigidrumSlots& drums, std::uint16_t count,
                    const storage::SampleStore& samples) {
    for (std::uint16_t k = 1; k <= count; ++k) {
        const SampleSlot& slot = drums.slots[k];
        const auto length = static_cast<std::size_t>(slot.length);
        std::vector<std::uint8_t> entry(4 + length);
        platform::PutBe32(std::span(entry).first<4>(), static_cast<std::uint32_t>(slot.length));
        const std::span<std::uint8_t> bytes = std::span(entry).subspan(4);
        storage::LoadSample(samples, static_cast<std::uint32_t>(slot.storeOffset), bytes);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(byte + kSignFlip); // modulo 256, intended
        }
        out.Write(entry);
    }
}

// Bytes on their way out in 4096-byte writes: every write but the last is full.
class BufferedOutput {
public:
    explicit BufferedOutput(platform::ByteSink& out) : out_(out) {}

    void Put(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), kOutputBufferBytes - count_);
            std::copy_n(bytes.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(count_));
            bytes = bytes.subspan(take);
            count_ += take;
            if (count_ == kOutputBufferBytes) {
                out_.Write(buffer_);
                count_ = 0;
            }
        }
    }

    // Register r of `frames` (16 bytes each), in frame order.
    void PutRegister(std::span<const std::uint8_t> frames, std::uint8_t r) {
        const std::size_t n = frames.size() / storage::kFrameBytes;
        for (std::size_t frame = 0; frame < n;) {
            const std::size_t take = std::min(n - frame, kOutputBufferBytes - count_);
            for (std::size_t k = 0; k < take; ++k) {
                buffer_[count_ + k] = frames[(frame + k) * storage::kFrameBytes + r];
            }
            frame += take;
            count_ += take;
            if (count_ == kOutputBufferBytes) {
                out_.Write(buffer_);
                count_ = 0;
            }
        }
    }

    void Finish() {
        if (count_ > 0) {
            out_.Write(std::span(buffer_).first(count_));
            count_ = 0;
        }
    }

private:
    platform::ByteSink& out_;
    std::array<std::uint8_t, kOutputBufferBytes> buffer_{};
    std::size_t count_ = 0;
};

// The register data, register by register: byte r x F + n is register r of
// frame n. The FrameStore hands over its frames in blocks; each pass over it
// serves kRegistersPerPass registers: the first goes straight out, the others
// wait in memory until it is complete. The frames are never gathered whole in
// ordinary memory.
void WriteRegisterData(platform::ByteSink& sink, const storage::FrameStore& frames,
                       std::uint32_t frameCount, std::uint8_t registerCount) {
    BufferedOutput out(sink);
    std::vector<std::uint8_t> block(std::min<std::size_t>(frameCount, kFramesPerFetch) *
                                    storage::kFrameBytes);
    std::vector<std::uint8_t> waiting(std::size_t{kRegistersPerPass - 1} * frameCount);
    for (std::uint8_t r0 = 0; r0 < registerCount; r0 += kRegistersPerPass) {
        const std::uint8_t inPass = std::min<std::uint8_t>(kRegistersPerPass, registerCount - r0);
        for (std::uint32_t first = 0; first < frameCount; first += kFramesPerFetch) {
            const std::size_t n = std::min<std::size_t>(kFramesPerFetch, frameCount - first);
            const std::span<std::uint8_t> fetched =
                std::span(block).first(n * storage::kFrameBytes);
            storage::LoadFrameBytes(frames, static_cast<std::int32_t>(first), fetched);
            out.PutRegister(fetched, r0);
            for (std::uint8_t k = 1; k < inPass; ++k) {
                std::uint8_t* to = waiting.data() + std::size_t{k - 1u} * frameCount + first;
                for (std::size_t frame = 0; frame < n; ++frame) {
                    to[frame] = fetched[frame * storage::kFrameBytes + r0 + k];
                }
            }
        }
        for (std::uint8_t k = 1; k < inPass; ++k) {
            out.Put(std::span(waiting).subspan(std::size_t{k - 1u} * frameCount, frameCount));
        }
    }
    out.Finish();
}

} // namespace

void WriteYm5(platform::ByteSink& out, const YmHeader& header, const DigidrumSlots& drums,
              const storage::SampleStore& samples, const SongTexts& texts,
              const storage::FrameStore& frames) {
    out.Write(SerializeYmHeader(header));
    WriteDigidrums(out, drums, header.drumCount, samples);
    WriteText(out, texts.title);
    WriteText(out, texts.author);
    WriteText(out, texts.comment);
    WriteRegisterData(out, frames, header.frameCount, kYm5Registers);
    out.Write(kEndMarker);
}

void WriteYm3b(platform::ByteSink& out, const YmHeader& header, const storage::FrameStore& frames) {
    out.Write(kYm3bTag);
    WriteRegisterData(out, frames, header.frameCount, kYm3bRegisters);
    // The trailer is the loop frame, low byte first: YM players read the last
    // four bytes that way and jump there when the song ends.
    std::array<std::uint8_t, 4> trailer{};
    platform::PutLe32(trailer, header.loopFrame);
    out.Write(trailer);
}

} // namespace kovax::ym
