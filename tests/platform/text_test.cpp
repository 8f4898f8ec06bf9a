/*
 * Pins down two byte-level text conversions, first against tables and then against each of the 256
 * byte values. UpperCase changes a to z and nothing else. ShowControls puts a given character in
 * place of each control, be it a single byte or a two-byte UTF-8 C1 character, and ConsoleText is
 * expected to do the same with a blank.
 */
#include "platform/text.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(UpperCase, OnlyTheLettersAToZChange) {
    // The case with a zero byte builds both strings with an explicit length of 3; from the bare
    // literal std::string would stop after the first letter.
    struct Case {
        std::string text;
        std::string upper;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"ABCXYZ", "ABCXYZ"},
        {"-ddChnXm2", "-DDCHNXM2"},
        {"`a{z@A[Z", "`A{Z@A[Z"}, // the bytes around both ranges stay
        {"Extended module: ", "EXTENDED MODULE: "},
        {"caf\xc3\xa9 \xc3\xa4", "CAF\xc3\xa9 \xc3\xa4"}, // é and ä in UTF-8
        {"\xe9\xe4\xc9\xff", "\xe9\xe4\xc9\xff"},         // é, ä, É and ÿ in Latin-1
        {std::string("a\0b", 3), std::string("A\0B", 3)},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperCase(c.text), c.upper) << c.text;
    }
}

TEST(UpperCase, EveryOtherByteStays) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string upper = UpperCase(std::string(1, c));
        ASSERT_EQ(upper.size(), 1u);
        if (b >= 'a' && b <= 'z') {
            // In ASCII the small letters lie 32 above the capitals: 'a' is 97, and 97 - 32 = 65 is
            // 'A'.
            EXPECT_EQ(upper[0], static_cast<char>(b - 32)) << b;
        } else {
            EXPECT_EQ(upper[0], c) << b;
        }
    }
}

TEST(ShowControls, C0DeleteAndC1AsTheGivenCharacter) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown; // with '?'
    } cases[] = {
        {"C0 at both ends", std::string("\0a\x1f", 3), "?a?"},
        {"around C0", "\x20~", " ~"},
        {"DEL", "a\x7f", "a?"},
        {"C1 bytes at both ends", "\x80\x9f", "??"},
        {"around C1", "\xa0\xff", "\xa0\xff"}, // Latin-1 letters stay
        {"UTF-8 C1 at both ends", "\xc2\x80-\xc2\x9f", "?-?"},
        {"around UTF-8 C1", "\xc2\xa0\xc3\x80\xc1\x80", "\xc2\xa0\xc3\x80\xc1?"},
        {"a two-byte character with a continuation from 80h", "\xd0\x81\xd1\x9f",
         "\xd0\x81\xd1\x9f"},
        {"three and four bytes", "\xe2\x82\xac\xe3\x81\x82\xf0\x9f\x8e\xb5",
         "\xe2\x82\xac\xe3\x81\x82\xf0\x9f\x8e\xb5"},
        {"an overlong form is no character", "\xe0\x80\x80", "\xe0??"},
        {"a surrogate is no character", "\xed\xa0\x80", "\xed\xa0?"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4???"},
        {"a character cut short", "\xe2\x82", "\xe2?"},
        {"a lead byte alone before C0", "\xc2\x1b", "\xc2?"},
        {"CSI both ways",
         "\x9b"
         "31m\xc2\x9b"
         "0m",
         "?31m?0m"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShowControls(c.text, '?'), c.shown);
        // No input holds a question mark of its own, so each one in `shown` stands for a control
        // and can become a blank here.
        std::string blanks = c.shown;
        std::replace(blanks.begin(), blanks.end(), '?', ' ');
        EXPECT_EQ(ConsoleText(c.text), blanks);
        EXPECT_EQ(ShowControls(c.shown, '?'), c.shown); // shown once is shown for good
    }
}

TEST(ShowControls, EverySingleByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string shown = ShowControls(std::string(1, static_cast<char>(b)), '?');
        // A lone byte cannot complete a UTF-8 character, so 80h to 9Fh count as C1 controls, while
        // A0h to FFh stay, lead bytes such as C2h included.
        const bool control = b < 0x20 || (b >= 0x7F && b <= 0x9F);
        EXPECT_EQ(shown, control ? "?" : std::string(1, static_cast<char>(b))) << b;
    }
}

} // namespace
} // namespace kovax::platform
