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
    // XmsLargestFree gives 0 both without a driver and with nothing left, so the result can be 0;
    // DriverAllocate grants a 0 KB request while a handle is free.
    if (XmsLargestFree(xms) < wanted) {
        platform::PrintLine(console, shortageLine);
        // The sizes stand right behind the literal zeros: 1300 shows as 00001300.
        platform::PrintLine(console, "      MeWants: 0000" + std::to_string(wanted) +
                                         " NowIGots: 0000" + std::to_string(XmsLargestFree(xms)));
        wanted = XmsLargestFree(xms);
    }
    return wanted;
}

// Patterns lie one after another, then rows, then channels, so a whole row is one contiguous run
// starting at channel 0. Nothing is range-checked here; the driver's move refuses an offset past
// the block's end.
std::uint32_t CellOffset(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) {
    return pattern * kPatternBytes + row * kRowBytes + channel * kRowCellBytes;
}

} // namespace

std::optional<ModuleStores> AllocateModuleStores(Xms& xms, platform::Console& console) {
    std::uint16_t wanted =
        FitRequest(xms, console, kPatternStoreKb,
                   "  *** Not enough XMS... all patterns may not fit in memory.");
    const XmsAllocation patterns = XmsAllocate(xms, wanted);
    ModuleStores stores;
    // The block gets its owner before the samples are requested, so the failure path below has no
    // free of its own.
    stores.patterns.block = OwnedBlock(xms, patterns.handle);

    // Asked after the pattern block is taken, so the free size already excludes it: with 1000 KB
    // free and 600 granted to patterns, samples see 400.
    wanted = FitRequest(xms, console, kSampleStoreKb,
                        "  *** Not enough XMS... all samples may not fit in memory.");
    const XmsAllocation samples = XmsAllocate(xms, wanted);
    stores.samples.block = OwnedBlock(xms, samples.handle);
    if (samples.handle != 0) {
        stores.samples.size = std::uint32_t{wanted} * kBytesPerKb;
    }

    // When both allocations fail, the samples' error is the one printed.
    if (patterns.handle == 0 || samples.handle == 0) {
        ReportXmsError(console, samples.handle == 0 ? samples.error : patterns.error);
        return std::nullopt;
    }
    return stores;
}

std::optional<FrameStore> AllocateFrameStore(Xms& xms, platform::Console& console) {
    // No FitRequest here: the frame store is granted at full size or not at all.
    const XmsAllocation frames = XmsAllocate(xms, kFrameStoreKb);
    if (frames.handle == 0) {
        ReportXmsError(console, frames.error);
        return std::nullopt;
    }
    return FrameStore{OwnedBlock(xms, frames.handle)};
}

// to_string takes the byte as an int, so the code prints in decimal: 0xA0 shows as #160.
void ReportXmsError(platform::Console& console, std::uint8_t code) {
    platform::PrintLine(console, "  *** F.U.K.!! #" + std::to_string(code) + " (XMS errorcode)");
}

// The byte order here must match the one FetchRow unpacks. The copy's status is dropped, so a cell
// beyond a shrunken store is not kept and no error is given.
void StoreCell(PatternStore& store, std::uint32_t pattern, std::uint32_t row, std::uint32_t channel,
               const RowCell& cell) {
    const std::uint8_t bytes[kRowCellBytes] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                               cell.param};
    XmsCopyToBlock(store.block.client(), bytes, kRowCellBytes, store.block.handle(),
                   CellOffset(pattern, row, channel));
}

// Reads the row with a single move, which succeeds or fails as a whole; a row only partly inside
// the block therefore comes back empty.
Row FetchRow(const PatternStore& store, std::uint32_t pattern, std::uint32_t row) {
    std::uint8_t bytes[kRowBytes] = {};
    Row cells{};
    if (!XmsCopyFromBlock(store.block.client(), store.block.handle(), CellOffset(pattern, row, 0),
                          kRowBytes, bytes)
             .ok) {
        return cells; // never the row played before
    }
    for (std::uint32_t c = 0; c < kConvertedChannels; ++c) {
        const std::uint8_t* b = bytes + c * kRowCellBytes;
        cells[c] = RowCell{b[0], b[1], b[2], b[3], b[4]};
    }
    return cells;
}

// The offset counts bytes from the block's start. False means nothing was written, since the
// driver never moves part of a request.
bool StoreSample(SampleStore& store, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return XmsCopyToBlock(store.block.client(), bytes.data(),
                          static_cast<std::uint32_t>(bytes.size()), store.block.handle(), offset)
        .ok;
}

bool LoadSample(const SampleStore& store, std::uint32_t offset,
                std::span<std::uint8_t> destination) {
    return XmsCopyFromBlock(store.block.client(), store.block.handle(), offset,
                            static_cast<std::uint32_t>(destination.size()), destination.data())
        .ok;
}

void StoreFrameBytes(FrameStore& store, std::int32_t first, std::span<const std::uint8_t> bytes) {
    XmsCopyToBlock(store.block.client(), bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                   store.block.handle(), static_cast<std::uint32_t>(first) * kFrameBytes);
}

void LoadFrameBytes(const FrameStore& store, std::int32_t first,
                    std::span<std::uint8_t> destination) {
    XmsCopyFromBlock(store.block.client(), store.block.handle(),
                     static_cast<std::uint32_t>(first) * kFrameBytes,
                     static_cast<std::uint32_t>(destination.size()), destination.data());
}

std::span<const std::uint8_t> FrameBlocks::Next() {
    // The last block may be shorter, and n reaches 0 once next_ equals count_, which is how the
    // caller sees the end.
    const std::uint32_t n = std::min<std::uint32_t>(kFramesPerBlock, count_ - next_);
    if (n == 0) {
        return {};
    }
    // The view points into bytes_, which the next call fills again, so a caller must use or copy a
    // block before asking for another.
    const std::span<std::uint8_t> block = std::span(bytes_).first(n * kFrameBytes);
    LoadFrameBytes(store_, static_cast<std::int32_t>(next_), block);
    next_ += n;
    return block;
}

} // namespace kovax::storage
