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

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kC1Lead = 0xC2; // U+0080..U+009F are C2h 80h..C2h 9Fh

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character of two to four bytes at
// text[at], or 0 when none begins there (the table of well-formed sequences:
// no overlong forms, no surrogates, nothing beyond U+10FFFF).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
    };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!IsContinuation(byte(k))) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string ShowControls(std::string_view text, char shown) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < kFirstPrintable || byte == kDelete) {
            out += shown;
            ++at;
        } else if (byte < kFirstC1) {
            out += text[at];
            ++at;
        } else if (const std::size_t length = Utf8Length(text, at); length > 0) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            if (byte == kC1Lead && second <= kLastC1) {
                out += shown; // one C1 character
            } else {
                out.append(text.substr(at, length));
            }
            at += length;
        } else {
            // A byte outside any UTF-8 character: 80h..9Fh are C1, the rest
            // (Latin-1 letters, say) stay.
            out += byte <= kLastC1 ? shown : text[at];
            ++at;
        }
    }
    return out;
}

std::string ConsoleText(std::string_view text) {
    return ShowControls(text, ' ');
}

} // namespace kovax::platform
