// The console: every text goes to one output stream, prompts read one line
// from one input stream. Texts are bytes and are written as they are, except
// that every control character shows as a blank (ConsoleText in text.h): a
// line may hold a module's names, a file name or a switch the user typed, and
// none of them can send a control sequence to the terminal.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace kovax::platform {

struct Console {
    std::ostream* out = nullptr; // where every line and prompt goes
    std::istream* in = nullptr;  // where prompted lines come from
};

// Writes `text` and ends the line.
void PrintLine(Console& console, std::string_view text);

// Writes `text` without ending the line and flushes, so a prompt is seen before
// the program waits.
void Prompt(Console& console, std::string_view text);

// Reads one line without its newline and a trailing carriage return. The end of
// the input, or an input that cannot be read, gives the empty line.
std::string ReadLine(Console& console);

} // namespace kovax::platform
