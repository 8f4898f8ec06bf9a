#include "platform/text.h"

#include <string>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(UpperCase, OnlyTheLettersAToZChange) {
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
            EXPECT_EQ(upper[0], static_cast<char>(b - 32)) << b;
        } else {
            EXPECT_EQ(upper[0], c) << b;
        }
    }
}

} // namespace
} // namespace kovax::platform
