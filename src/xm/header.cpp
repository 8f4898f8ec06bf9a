// The XM song header: the identification text, the module name and the song
// values at offsets 64 to 335.
#include "driver/driver.h"
#include "driver/run.h"

namespace kovax::xm {

namespace {

constexpr std::string_view kIdText = "Extended module: "; // the trailing blank belongs to it
constexpr std::uint64_t kSkipToSongFields = 27; // marker, tracker name, version, header size
constexpr std::size_t kSongFieldBytes = 16;     // eight 16-bit words
constexpr std::size_t kOrderTableBytes = 256;

std::uint16_t Word(const std::uint8_t* fields, std::size_t index) {
    return platform::Le16(std::span<const std::uint8_t, 2>(fields + 2 * index, 2));
}

} // namespace

bool ReadXmHeader(Run& run, const std::string& name) {
    platform::File file = platform::OpenForReading(name);

    std::uint8_t id[kIdTextBytes];
    platform::ReadExact(file, id);
    std::string idText(reinterpret_cast<const char*>(id), kIdTextBytes);
    if (driver::UpperCase(idText) != driver::UpperCase(std::string(kIdText))) {
        platform::Close(file);
        return false;
    }

    std::uint8_t moduleName[kModuleNameBytes];
    platform::ReadExact(file, moduleName);
    platform::Skip(file, kSkipToSongFields);
    std::uint8_t fields[kSongFieldBytes];
    platform::ReadExact(file, fields);
    SongInfo song;
    platform::ReadExact(file, song.orderTable);
    platform::Close(file);

    song.moduleName.assign(reinterpret_cast<const char*>(moduleName), kModuleNameBytes);
    song.songLength = Word(fields, 0);
    song.restartPosition = Word(fields, 1);
    song.channelCount = Word(fields, 2);
    song.patternCount = Word(fields, 3);
    song.instrumentCount = Word(fields, 4);
    // Word 5 holds the frequency-table flags, which the conversion does not use.
    song.tempo = Word(fields, 6);
    song.bpm = Word(fields, 7);
    static_assert(sizeof(song.orderTable) == kOrderTableBytes);
    run.module.song = song;
    return true;
}

} // namespace kovax::xm
