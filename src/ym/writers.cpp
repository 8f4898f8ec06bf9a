// The YM5 and YM3b writers. Both store the register data register by
// register: all frames' R0, then all frames' R1, and so on.
#include "platform/endian.h"
#include "ym/ym.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kovax::ym {

namespace {

constexpr std::size_t kOutputBufferBytes = 4096;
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

// Four registers of a block of frames, each in frame order.
using RegisterLanes = std::array<std::array<std::uint8_t, storage::kFramesPerBlock>, 4>;

// Registers r0 to r0 + 3 of the frames of `block` (16 bytes each, r0 at most
// 12): lanes[j][n] is register r0 + j of frame n.
void GatherRegisters(std::span<const std::uint8_t> block, std::size_t r0, RegisterLanes& lanes) {
    const std::size_t count = block.size() / storage::kFrameBytes;
    const std::uint8_t* frames = block.data() + r0;
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight frames at a time in four 64-bit words, frames n to n + 3 in the
        // low halves and n + 4 to n + 7 in the high ones: word i holds the four
        // registers of frame i of each half. Two exchanges turn each half into
        // its transpose, so that word j holds register j of the eight frames,
        // in frame order, ready to be stored whole.
        constexpr std::uint64_t kLowPairs = 0x0000FFFF0000FFFF;
        constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FF;
        const auto exchange = [](std::uint64_t& a, std::uint64_t& b, int shift,
                                 std::uint64_t mask) {
            const std::uint64_t t = ((a >> shift) ^ b) & mask;
            b ^= t;
            a ^= t << shift;
        };
        for (; n + 8 <= count; n += 8) {
            std::array<std::uint64_t, 4> w{};
            for (std::size_t i = 0; i < 4; ++i) {
                std::uint32_t low = 0;
                std::uint32_t high = 0;
                std::memcpy(&low, frames + (n + i) * storage::kFrameBytes, 4);
                std::memcpy(&high, frames + (n + 4 + i) * storage::kFrameBytes, 4);
                w[i] = low | std::uint64_t{high} << 32;
            }
            exchange(w[0], w[2], 16, kLowPairs); // registers 2, 3 of frames 0, 1 for
            exchange(w[1], w[3], 16, kLowPairs); // registers 0, 1 of frames 2, 3
            exchange(w[0], w[1], 8, kLowBytes);  // then odd registers of even frames
            exchange(w[2], w[3], 8, kLowBytes);  // for even registers of odd frames
            for (std::size_t j = 0; j < 4; ++j) {
                std::memcpy(lanes[j].data() + n, &w[j], 8);
            }
        }
    }
    for (; n < count; ++n) {
        for (std::size_t j = 0; j < 4; ++j) {
            lanes[j][n] = frames[n * storage::kFrameBytes + j];
        }
    }
}

// The register data, register by register: byte r x F + n is register r of
// frame n. The FrameStore hands over its frames a block at a time; each pass
// over it serves kRegistersPerPass registers: the first goes straight out, the
// others wait in memory until it is complete. The frames are never gathered
// whole in ordinary memory.
void WriteRegisterData(platform::ByteSink& sink, const storage::FrameStore& frames,
                       std::uint32_t frameCount, std::uint8_t registerCount) {
    BufferedOutput out(sink);
    std::vector<std::uint8_t> waiting(std::size_t{kRegistersPerPass - 1} * frameCount);
    RegisterLanes lanes{};
    for (std::uint8_t r0 = 0; r0 < registerCount; r0 += kRegistersPerPass) {
        const std::uint8_t inPass = std::min<std::uint8_t>(kRegistersPerPass, registerCount - r0);
        storage::FrameBlocks blocks(frames, frameCount);
        std::size_t first = 0; // frame number of the block's first frame
        for (std::span<const std::uint8_t> block = blocks.Next(); !block.empty();
             block = blocks.Next()) {
            const std::size_t n = block.size() / storage::kFrameBytes;
            GatherRegisters(block, r0, lanes);
            out.Put(std::span(lanes[0]).first(n));
            for (std::uint8_t k = 1; k < inPass; ++k) {
                std::copy_n(lanes[k].begin(), n,
                            waiting.begin() + static_cast<std::ptrdiff_t>(
                                                  std::size_t{k - 1u} * frameCount + first));
            }
            first += n;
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
