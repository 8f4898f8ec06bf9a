#include "platform/text.h"

namespace kovax::platform {

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ConsoleText(std::string text) {
    constexpr char kFirstPrintable = 0x20;
    constexpr char kDelete = 0x7F;
    for (char& c : text) {
        if ((c >= 0 && c < kFirstPrintable) || c == kDelete) {
            c = ' ';
        }
    }
    return text;
}

} // namespace kovax::platform
