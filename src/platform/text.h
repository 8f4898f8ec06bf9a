// Text helpers shared by the converter's readers and its command line.
#pragma once

#include <string>
#include <string_view>

namespace kovax::platform {

// `text` with each byte from "a" to "z" replaced by its capital; every other
// byte, letters outside that range included, stays as it is.
std::string UpperCase(std::string text);

// `text` with each control character shown as `shown`, so that a name read
// from a file, or a switch the user typed, cannot send control sequences to a
// terminal: C0 (bytes 00h to 1Fh), DEL (7Fh) and C1, both as one of the bytes
// 80h to 9Fh outside a UTF-8 character (an 8-bit terminal takes 9Bh for CSI)
// and as the two-byte UTF-8 characters U+0080 to U+009F. Every other byte
// stays as it is, and UTF-8 characters stay whole: the 81h of "Ё" (D0h 81h)
// is no control character.
std::string ShowControls(std::string_view text, char shown);

// `text` as the console shows it: control characters (see ShowControls) as blanks.
std::string ConsoleText(std::string_view text);

} // namespace kovax::platform
