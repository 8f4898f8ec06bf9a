// The three block stores: their allocation with its shortage lines, the cell,
// row and frame copies, and their release.
#include "driver/run.h"

#include <string>

namespace kovax::storage {

namespace {

// Step 1 of the allocation for one store: when less than `wanted` KB is free,
// report the shortage and shrink the request to what is free.
std::uint16_t FitRequest(Run& run, std::uint16_t wanted, const char* shortageLine) {
    if (XmsLargestFree(run) < wanted) {
        platform::PrintLine(run.console, shortageLine);
        // The sizes stand right behind the literal zeros: 1300 shows as 00001300.
        platform::PrintLine(run.console, "      MeWants: 0000" + std::to_string(wanted) +
                                             " NowIGots: 0000" +
                                             std::to_string(XmsLargestFree(run)));
        wanted = XmsLargestFree(run);
    }
    return wanted;
}

std::uint32_t CellOffset(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) {
    return pattern * kPatternBytes + row * kRowBytes + channel * kRowCellBytes;
}

} // namespace

bool AllocateModuleStores(Run& run) {
    Stores& stores = run.stores;
    std::uint16_t wanted = FitRequest(
        run, kPatternStoreKb, "  *** Not enough XMS... all patterns may not fit in memory.");
    stores.patternStore = XmsAllocate(run, wanted);
    std::uint8_t patternError = XmsLastError(run);

    wanted = FitRequest(run, kSampleStoreKb,
                        "  *** Not enough XMS... all samples may not fit in memory.");
    stores.sampleStore = XmsAllocate(run, wanted);
    std::uint8_t sampleError = XmsLastError(run);
    stores.sampleStoreKb = stores.sampleStore != 0 ? wanted : 0;

    if (stores.patternStore == 0 || stores.sampleStore == 0) {
        std::uint8_t code = stores.sampleStore == 0 ? sampleError : patternError;
        ReportXmsError(run, code);
        return false;
    }
    return true;
}

void ReportXmsError(Run& run, std::uint8_t code) {
    platform::PrintLine(run.console,
                        "  *** F.U.K.!! #" + std::to_string(code) + " (XMS errorcode)");
}

void StoreCell(Run& run, std::uint32_t pattern, std::uint32_t row, std::uint32_t channel,
               const RowCell& cell) {
    const std::uint8_t bytes[kRowCellBytes] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                               cell.param};
    XmsCopyToBlock(run, bytes, kRowCellBytes, run.stores.patternStore,
                   CellOffset(pattern, row, channel));
}

void FetchRow(Run& run, std::uint32_t pattern, std::uint32_t row, Row& destination) {
    std::uint8_t bytes[kRowBytes] = {};
    if (!XmsCopyFromBlock(run, run.stores.patternStore, CellOffset(pattern, row, 0), kRowBytes,
                          bytes)) {
        // A row beyond a PatternStore that had to be made smaller reads as empty
        // cells, never as the row played before.
        destination = Row{};
        return;
    }
    for (std::uint32_t c = 0; c < 4; ++c) {
        const std::uint8_t* b = bytes + c * kRowCellBytes;
        destination[c] = RowCell{b[0], b[1], b[2], b[3], b[4]};
    }
}

void StoreFrame(Run& run, std::int32_t frame, RegisterFrame registers, XmsHandle handle) {
    XmsCopyToBlock(run, registers.data(), kFrameBytes, handle,
                   static_cast<std::uint32_t>(frame) * kFrameBytes);
}

void LoadFrame(Run& run, std::int32_t frame, RegisterFrame& destination, XmsHandle handle) {
    XmsCopyFromBlock(run, handle, static_cast<std::uint32_t>(frame) * kFrameBytes, kFrameBytes,
                     destination.data());
}

void ReleaseModuleStores(Run& run) {
    XmsFree(run, run.stores.patternStore);
    XmsFree(run, run.stores.sampleStore);
    run.stores.patternStore = 0;
    run.stores.sampleStore = 0;
}

} // namespace kovax::storage
