// Every cell of every pattern, decoded in file order without storing them:
// for readers that need to look at all tracker channels.
#include "xm/module_parts.h"

namespace kovax::xm {

void ForEachCell(platform::ByteCursor module, const SongInfo& song, const CellVisitor& visit) {
    module.SeekTo(FirstPatternOffset(song));
    for (std::uint32_t p = 0; p < song.patternCount && module.Remaining() > 0; ++p) {
        const std::uint64_t start = module.Offset();
        if (module.Remaining() < kMinPatternHeaderBytes) {
            return;
        }
        const PatternHeader header = ReadPatternHeader(module);
        module.SeekTo(start + std::max(header.headerLength, kMinPatternHeaderBytes));
        const std::size_t size = std::min<std::size_t>(header.packedSize, module.Remaining());
        CellCursor cells{module.Bytes(size)};
        for (std::uint32_t row = 0; row < header.rowCount && cells.at < cells.data.size(); ++row) {
            for (std::uint32_t channel = 0; channel < song.channelCount && !cells.AtEnd();
                 ++channel) {
                const RowCell cell = DecodeCell(cells);
                visit(static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(row),
                      static_cast<std::uint16_t>(channel), cell);
            }
        }
    }
}

} // namespace kovax::xm
