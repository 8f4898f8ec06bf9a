/*
 * Shows text through ConsoleText and reads replies by line; a caller cannot tell failed input from
 * a blank line.
 */
#include "platform/console.h"

#include "platform/text.h"

namespace kovax::platform {

namespace {

void Write(Console& console, std::string_view text) {
    const std::string shown = ConsoleText(text);
    console.out->write(shown.data(), static_cast<std::streamsize>(shown.size()));
}

} // namespace

void PrintLine(Console& console, std::string_view text) {
    Write(console, text);
    // The newline bypasses ConsoleText, which would turn it into a blank.
    console.out->put('\n');
}

void Prompt(Console& console, std::string_view text) {
    Write(console, text);
    console.out->flush();
}

std::string ReadLine(Console& console) {
    std::string line;
    if (console.in == nullptr || !std::getline(*console.in, line)) {
        return line; // the end of input, or a stream that failed: the empty line
    }
    // getline drops only the newline, so a CRLF line still ends in a carriage return.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace kovax::platform
