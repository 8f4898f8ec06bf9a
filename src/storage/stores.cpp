// The three block stores: their allocation with its shortage lines, the cell,
// row, sample and frame copies, and their release.
#include "storage/storage.h"

#include <algorithm>
#include <string>

namespace kovax::storage {

namespace {

// When less than `wanted` KB is free, reports the shortage and shrinks the
// request to what is free.
std::uint16_t FitRequest(Xms& xms, platform::Console& console, std::uint16_t wanted,
                         const char* shortageLine) {
    if (XmsLargestFree(xms) < wanted) {
        platform::PrintLine(console, shortageLine);
        // The sizes stand right behind the literal zeros: 1300 shows as 00001300.
        platform::PrintLine(console, "      MeWants: 0000" + std::to_string(wanted) +
                                         " NowIGots: 0000" + std::to_string(XmsLargestFree(xms)));
        wanted = XmsLargestFree(xms);
    }
    return wanted;
}

std::uint32_t CellOffset(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) {
    return pattern * kPatternBytes + row * kRowBytes + channel * kRowCellBytes;
}

} // namespace

std::optional<ModuleStores> AllocateModuleStores(Xms& xms, platform::Console& console) {
    ModuleStores stores;
    stores.patterns.xms = &xms;
    stores.samples.xms = &xms;

    std::uint16_t wanted =
        FitRequest(xms, console, kPatternStoreKb,
                   "  *** Not enough XMS... all patterns may not fit in memory.");
    stores.patterns.handle = XmsAllocate(xms, wanted);
    const std::uint8_t patternError = XmsLastError(xms);

    wanted = FitRequest(xms, console, kSampleStoreKb,
                        "  *** Not enough XMS... all samples may not fit in memory.");
    stores.samples.handle = XmsAllocate(xms, wanted);
    const std::uint8_t sampleError = XmsLastError(xms);
    if (stores.samples.handle != 0) {
        stores.samples.size = std::uint32_t{wanted} * kBytesPerKb;
    }

    if (stores.patterns.handle == 0 || stores.samples.handle == 0) {
        ReportXmsError(console, stores.samples.handle == 0 ? sampleError : patternError);
        return std::nullopt;
    }
    return stores;
}

std::optional<FrameStore> AllocateFrameStore(Xms& xms) {
    const XmsHandle handle = XmsAllocate(xms, kFrameStoreKb);
    if (handle == 0) {
        return std::nullopt;
    }
    return FrameStore{&xms, handle};
}

void ReportXmsError(platform::Console& console, std::uint8_t code) {
    platform::PrintLine(console, "  *** F.U.K.!! #" + std::to_string(code) + " (XMS errorcode)");
}

void ReleaseModuleStores(ModuleStores& stores) {
    XmsFree(*stores.patterns.xms, stores.patterns.handle);
    XmsFree(*stores.samples.xms, stores.samples.handle);
    stores.patterns.handle = 0;
    stores.samples.handle = 0;
}

void ReleaseFrameStore(FrameStore& store) {
    XmsFree(*store.xms, store.handle);
    store.handle = 0;
}

void StoreCell(PatternStore& store, std::uint32_t pattern, std::uint32_t row, std::uint32_t channel,
               const RowCell& cell) {
    const std::uint8_t bytes[kRowCellBytes] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                               cell.param};
    XmsCopyToBlock(*store.xms, bytes, kRowCellBytes, store.handle,
                   CellOffset(pattern, row, channel));
}

Row FetchRow(const PatternStore& store, std::uint32_t pattern, std::uint32_t row) {
    std::uint8_t bytes[kRowBytes] = {};
    Row cells{};
    if (!XmsCopyFromBlock(*store.xms, store.handle, CellOffset(pattern, row, 0), kRowBytes,
                          bytes)) {
        return cells; // never the row played before
    }
    for (std::uint32_t c = 0; c < kConvertedChannels; ++c) {
        const std::uint8_t* b = bytes + c * kRowCellBytes;
        cells[c] = RowCell{b[0], b[1], b[2], b[3], b[4]};
    }
    return cells;
}

bool StoreSample(SampleStore& store, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return XmsCopyToBlock(*store.xms, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                          store.handle, offset);
}

bool LoadSample(const SampleStore& store, std::uint32_t offset,
                std::span<std::uint8_t> destination) {
    return XmsCopyFromBlock(*store.xms, store.handle, offset,
                            static_cast<std::uint32_t>(destination.size()), destination.data());
}

void StoreFrame(FrameStore& store, std::int32_t frame, const RegisterFrame& registers) {
    XmsCopyToBlock(*store.xms, registers.data(), kFrameBytes, store.handle,
                   static_cast<std::uint32_t>(frame) * kFrameBytes);
}

void StoreFrameBytes(FrameStore& store, std::int32_t first, std::span<const std::uint8_t> bytes) {
    XmsCopyToBlock(*store.xms, bytes.data(), static_cast<std::uint32_t>(bytes.size()), store.handle,
                   static_cast<std::uint32_t>(first) * kFrameBytes);
}

void LoadFrameBytes(const FrameStore& store, std::int32_t first,
                    std::span<std::uint8_t> destination) {
    XmsCopyFromBlock(*store.xms, store.handle, static_cast<std::uint32_t>(first) * kFrameBytes,
                     static_cast<std::uint32_t>(destination.size()), destination.data());
}

void LoadFrames(const FrameStore& store, std::int32_t first, std::span<RegisterFrame> destination) {
    std::vector<std::uint8_t> bytes(destination.size() * kFrameBytes);
    LoadFrameBytes(store, first, bytes);
    for (std::size_t n = 0; n < destination.size(); ++n) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * kFrameBytes), kFrameBytes,
                    destination[n].begin());
    }
}

} // namespace kovax::storage
