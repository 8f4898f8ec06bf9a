// xmcompose: compiles the text of a song into an XM module.
//
//   xmcompose <song text> <module.xm>
//
// The text format is described in examples/README.md; demo.song is an example.
// Exit codes: 0 done, 1 a usage or song mistake, else the code of a failed file
// operation (2 no such file, 5 access denied, ...).
#include "platform/platform.h"
#include "xmcompose/song_text.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kExitMistake = 1; // wrong arguments, or a mistake in the song text

int Compose(const std::string& songFile, const std::string& xmFile) {
    const std::vector<std::uint8_t> text = kovax::platform::ReadWholeFile(songFile);
    const kovax::xmbuild::XmModule module = kovax::xmcompose::ParseSong(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    kovax::platform::WriteWholeFile(xmFile, kovax::xmbuild::BuildXm(module));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: xmcompose <song text> <module.xm>\n";
        return kExitMistake;
    }
    const std::string songFile = argv[1];
    try {
        return Compose(songFile, argv[2]);
    } catch (const kovax::xmcompose::SongError& e) {
        std::cerr << "xmcompose: " << songFile << ":" << e.line() << ": " << e.what() << "\n";
        return kExitMistake;
    } catch (const kovax::platform::IoError& e) {
        std::cerr << "xmcompose: " << e.what() << "\n";
        return e.code();
    } catch (const std::invalid_argument& e) {
        // A description the module builder cannot write; the reader should have said so.
        std::cerr << "xmcompose: " << songFile << ": " << e.what() << "\n";
        return kExitMistake;
    }
}
