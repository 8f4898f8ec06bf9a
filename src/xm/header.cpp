// The XM song header: the identification text, the module name and the song
// values at offsets 64 to 335.
#include "platform/text.h"
#include "xm/xm.h"

#include <string_view>

namespace kovax::xm {

namespace {

constexpr std::string_view kIdText = "Extended module: "; // the trailing blank belongs to it
// The marker byte, tracker name, version and header size between name and song fields.
constexpr std::uint64_t kSongFieldsOffset = 64;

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
    module.SeekTo(kSongFieldsOffset);
    song.songLength = module.Le16();
    song.restartPosition = module.Le16();
    song.channelCount = module.Le16();
    song.patternCount = module.Le16();
    song.instrumentCount = module.Le16();
    module.Le16(); // the frequency-table flags, which the conversion does not use
    song.tempo = module.Le16();
    song.bpm = module.Le16();
    const auto orders = module.Bytes(kOrderTableBytes);
    std::copy(orders.begin(), orders.end(), song.orderTable.begin());
    return song;
}

} // namespace kovax::xm
