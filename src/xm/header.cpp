// The XM song header: the identification text, the module name, the header
// size, the song values and as much of the order table as the header holds.
//
// The header size is followed as the file states it. FastTracker II writes
// 276 (a full 256-entry order table, patterns from offset 336), OpenMPT writes
// 20 plus the song length, so its patterns begin right after the orders in use.
#include "platform/text.h"
#include "xm/xm.h"

#include <algorithm>
#include <string_view>

namespace kovax::xm {

namespace {

constexpr std::string_view kIdText = "Extended module: "; // the trailing blank belongs to it

} // namespace

std::optional<SongInfo> ReadSongHeader(platform::ByteCursor module) {
    module.SeekTo(0);
    const auto id = module.Bytes(kIdTextBytes);
    if (platform::UpperCase(std::string(id.begin(), id.end())) !=
        platform::UpperCase(std::string(kIdText))) {
        return std::nullopt;
    }
    SongInfo song;
    const auto name = module.Bytes(kModuleNameBytes);
    song.moduleName.assign(name.begin(), name.end());
    module.SeekTo(kHeaderSizeOffset); // past the marker byte, the tracker name and the version
    song.headerSize = std::max(module.Le32(), kSongFieldBytes);
    song.songLength = module.Le16();
    song.restartPosition = module.Le16();
    song.channelCount = module.Le16();
    song.patternCount = module.Le16();
    song.instrumentCount = module.Le16();
    module.Le16(); // the frequency-table flags, which the conversion does not use
    song.tempo = module.Le16();
    song.bpm = module.Le16();
    const std::size_t orders =
        std::min<std::size_t>(song.headerSize - kSongFieldBytes, kOrderTableBytes);
    const auto table = module.Bytes(orders);
    std::copy(table.begin(), table.end(), song.orderTable.begin());
    return song;
}

} // namespace kovax::xm
