/*
 * Turns the words of one cell into the bytes of an XmCell. ReadCell hands each of the four fields
 * to its own reader; a field of dots or dashes leaves its part empty, and one that cannot be read
 * ends the cell with a CellError quoting it.
 */
#include "xmcompose/song_cells.h"

namespace kovax::xmcompose {

namespace {

// Volume-column bytes: set volume, and the four slides with their letters.
constexpr std::uint8_t kSetVolume = 0x10; // "vNN": 10h + NN, NN 0..64
constexpr std::uint8_t kSlideDown = 0x60; // "dNN": down by NN on every later tick
constexpr std::uint8_t kSlideUp = 0x70;   // "cNN": up by NN on every later tick
constexpr std::uint8_t kFineDown = 0x80;  // "bNN": down by NN once
constexpr std::uint8_t kFineUp = 0x90;    // "aNN": up by NN once
constexpr unsigned kMaxVolume = 64;
constexpr unsigned kMaxSlide = 15;

// True for "...", "---" and an empty string, since none holds a character other than '.' and '-'.
// "C-4" and "===" go on to be read.
bool IsEmptyField(const std::string& field) {
    return field.find_first_not_of(".-") == std::string::npos;
}

// The value of `c` as a digit of `base`, or -1. Starting from `base` itself makes an unknown
// character fail the last test just as a digit that is too large does: 'G' is 16 in base 36 but -1
// in base 16. Small letters count in base 16 alone.
int DigitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f' && base == 16) {
        value = c - 'a' + 10;
    }
    return value < base ? value : -1;
}

std::uint8_t ReadNote(const std::string& field) {
    if (IsEmptyField(field)) {
        return 0;
    }
    // The error is rethrown as a CellError because that is the type ReadRow catches to add the
    // line and channel.
    try {
        return xmbuild::Note(field);
    } catch (const std::invalid_argument&) {
        throw CellError("\"" + field + "\" is no note (C-4, C#4, === for key-off, ... for none)");
    }
}

std::uint8_t ReadInstrument(const std::string& field, std::size_t instruments) {
    if (IsEmptyField(field)) {
        return 0;
    }
    unsigned value = 0;
    for (char c : field) {
        const int digit = DigitValue(c, 10);
        // Testing the value before each further digit keeps a long run of digits from overflowing.
        // With 3 instruments, "0412" stops at the '1', as 4 is already above 3.
        if (digit < 0 || value > instruments) {
            throw CellError("\"" + field + "\" is no instrument number");
        }
        value = value * 10 + static_cast<unsigned>(digit);
    }
    if (value == 0 || value > instruments) {
        throw CellError("instrument " + field + " is not defined");
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t ReadVolume(const std::string& field) {
    if (IsEmptyField(field)) {
        return 0;
    }
    // A field of the wrong length leaves both at -1 and falls through to the error. "v64" becomes
    // 10h + 64 = 50h and "d05" becomes 65h.
    const int tens = field.size() == 3 ? DigitValue(field[1], 10) : -1;
    const int ones = field.size() == 3 ? DigitValue(field[2], 10) : -1;
    if (tens >= 0 && ones >= 0) {
        const auto amount = static_cast<unsigned>(tens * 10 + ones);
        if (field[0] == 'v' && amount <= kMaxVolume) {
            return static_cast<std::uint8_t>(kSetVolume + amount);
        }
        // An amount of 15 at most stays in the low four bits, so it cannot run into the next
        // command's range.
        if (amount <= kMaxSlide) {
            switch (field[0]) {
            case 'd':
                return static_cast<std::uint8_t>(kSlideDown + amount);
            case 'c':
                return static_cast<std::uint8_t>(kSlideUp + amount);
            case 'b':
                return static_cast<std::uint8_t>(kFineDown + amount);
            case 'a':
                return static_cast<std::uint8_t>(kFineUp + amount);
            default:
                break;
            }
        }
    }
    throw CellError("\"" + field +
                    "\" is no volume (v00..v64, or d/c/b/a with 00..15 for the slides)");
}

// "Axy": the effect letter (0..9, A..Z for 0..35) and two hex digits.
void ReadEffect(const std::string& field, xmbuild::XmCell& cell) {
    if (IsEmptyField(field)) {
        return;
    }
    // The effect letter must be a capital, while the hex digits may be either: "A0F" and "A0f"
    // both give effect 10 with parameter 15.
    const int effect = field.size() == 3 ? DigitValue(field[0], 36) : -1;
    const int high = field.size() == 3 ? DigitValue(field[1], 16) : -1;
    const int low = field.size() == 3 ? DigitValue(field[2], 16) : -1;
    if (effect < 0 || high < 0 || low < 0) {
        throw CellError("\"" + field + "\" is no effect (a letter 0..9 or A..Z, two hex digits)");
    }
    cell.effect = static_cast<std::uint8_t>(effect);
    cell.param = static_cast<std::uint8_t>(high * 16 + low);
}

} // namespace

xmbuild::XmCell ReadCell(const std::vector<std::string>& fields, std::size_t instruments) {
    xmbuild::XmCell cell;
    if (fields.empty()) {
        return cell;
    }
    if (fields.size() != 4) {
        throw CellError("a cell has four fields (note, instrument, volume, effect), this one " +
                        std::to_string(fields.size()));
    }
    cell.note = ReadNote(fields[0]);
    cell.instrument = ReadInstrument(fields[1], instruments);
    cell.volume = ReadVolume(fields[2]);
    ReadEffect(fields[3], cell);
    return cell;
}

} // namespace kovax::xmcompose
