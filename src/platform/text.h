// Text helpers shared by the converter's readers and its command line.
#pragma once

#include <string>

namespace kovax::platform {

// `text` with each byte from "a" to "z" replaced by its capital; every other
// byte, letters outside that range included, stays as it is.
std::string UpperCase(std::string text);

// `text` as a terminal may be given it: every byte below 20h, and 7Fh, becomes
// a blank, so that a name read from a file cannot send control sequences.
// All other bytes stay as they are.
std::string ConsoleText(std::string text);

} // namespace kovax::platform
