// The YM5 and YM3b writers. Both take the register data register by register:
// all frames' R0, then all frames' R1, and so on, fetching every frame from the
// FrameStore once per register and writing through a 4096-byte buffer.
#include "driver/run.h"

namespace kovax::ym {

namespace {

constexpr std::size_t kOutputBufferBytes = 4096;
constexpr std::uint8_t kYm5Registers = 16;
constexpr std::uint8_t kYm3bRegisters = 14; // R14 and R15 have no place in YM3b
constexpr std::array<std::uint8_t, 4> kEndMarker{'E', 'n', 'd', '!'};
constexpr std::array<std::uint8_t, 4> kYm3bTag{'Y', 'M', '3', 'b'};

platform::File Create(Run& run, const std::string& name) {
    platform::File file = platform::CreateForWriting(name);
    file.writeLog = run.writeLog;
    return file;
}

// A text up to its first zero byte, then one zero byte of its own.
void WriteText(platform::File& file, const std::string& text) {
    const std::size_t length = std::min(text.find('\0'), text.size());
    if (length > 0) {
        platform::WriteAll(file,
                           std::span(reinterpret_cast<const std::uint8_t*>(text.data()), length));
    }
    const std::uint8_t zero[1] = {0};
    platform::WriteAll(file, zero);
}

void WriteRegisterData(Run& run, platform::File& file, std::uint8_t registerCount) {
    std::array<std::uint8_t, kOutputBufferBytes> buffer{};
    std::uint16_t count = 0;
    storage::RegisterFrame frame{};
    for (std::uint8_t r = 0; r < registerCount; ++r) {
        for (std::int32_t n = 0; n < run.writerFrames; ++n) {
            storage::LoadFrame(run, n, frame, run.stores.frameStore);
            buffer[count++] = frame[r];
            if (count == kOutputBufferBytes) {
                platform::WriteAll(file, buffer);
                count = 0;
            }
        }
    }
    if (count > 0) {
        platform::WriteAll(file, std::span(buffer.data(), count));
    }
}

} // namespace

void WriteYm5Head(Run& run, const std::string& name) {
    platform::File file = Create(run, name);
    platform::WriteAll(file, YmHeaderBytes(run.ymHeader));
    const std::uint16_t drumCount = SwapBytes16(run.ymHeader.drumCount);
    for (std::uint16_t k = 1; k <= drumCount; ++k) {
        const xm::SampleSlot& slot = run.module.slots[k];
        // Each byte is fetched singly from the SampleStore and stored unsigned:
        // the signed value plus 128, that is with its top bit inverted.
        std::vector<std::uint8_t> entry(4 + static_cast<std::size_t>(slot.length));
        platform::PutBe32(std::span<std::uint8_t, 4>(entry.data(), 4),
                          static_cast<std::uint32_t>(slot.length));
        for (std::int32_t i = 0; i < slot.length; ++i) {
            std::uint8_t byte = 0;
            storage::XmsCopyFromBlock(run, run.stores.sampleStore,
                                      static_cast<std::uint32_t>(slot.storeOffset + i), 1, &byte);
            entry[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byte + 128);
        }
        platform::WriteAll(file, entry);
    }
    WriteText(file, run.settings.songTitle);
    WriteText(file, run.settings.songAuthor);
    WriteText(file, run.settings.songComment);
    platform::Close(file);
}

void AppendYm5Registers(Run& run, const std::string& name) {
    platform::File file = platform::OpenForAppending(name);
    file.writeLog = run.writeLog;
    WriteRegisterData(run, file, kYm5Registers);
    platform::WriteAll(file, kEndMarker);
    platform::Close(file);
}

void WriteYm3bFile(Run& run, const std::string& name) {
    platform::File file = Create(run, name);
    platform::WriteAll(file, kYm3bTag);
    WriteRegisterData(run, file, kYm3bRegisters);
    // The trailer is the loop frame, low byte first: YM players read the last
    // four bytes that way and jump there when the song ends.
    std::uint8_t trailer[4];
    platform::PutLe32(trailer, SwapBytes32(run.ymHeader.loopFrame));
    platform::WriteAll(file, trailer);
    platform::Close(file);
}

} // namespace kovax::ym
