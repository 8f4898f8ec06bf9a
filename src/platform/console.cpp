#include "platform/console.h"

namespace kovax::platform {

void PrintLine(Console& console, std::string_view text) {
    console.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    console.out->put('\n');
}

void Prompt(Console& console, std::string_view text) {
    console.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    console.out->flush();
}

std::string ReadLine(Console& console) {
    std::string line;
    if (console.in == nullptr || !std::getline(*console.in, line)) {
        return line; // the end of input, or a stream that failed: the empty line
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace kovax::platform
