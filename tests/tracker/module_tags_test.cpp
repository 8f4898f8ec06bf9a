/*
 * Checks which marker texts, at which offsets, make a file count as a module, and which of those
 * also count as an Amiga MOD. Each table row plants one text in an otherwise zero buffer and puts
 * both questions to it, so that text alone decides the answers. Shortened buffers then probe the
 * length limits.
 */
#include "tracker/module_tags.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::tracker {
namespace {

// 1084 zero bytes with `text` at `at`.
std::vector<std::uint8_t> With(const std::string& text, std::size_t at) {
    std::vector<std::uint8_t> bytes(kModuleTagBytes, 0);
    // The copy checks no bounds, so `at` plus the text's length must stay within the buffer:
    // "M.K." at 1080 ends exactly at 1084.
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

TEST(ModuleTags, TheTagsOfEachFormatAtTheirPlace) {
    // Near misses stand beside the hits: a wrong character, or an offset one byte out. Case is
    // ignored for the XM text but not for "M.K.".
    struct Case {
        std::string text;
        std::size_t at;
        bool module;
        bool amiga;
    } cases[] = {
        {"Extended Module: ", 0, true, false},
        {"eXTENDED mODULE: ", 0, true, false},
        {"Extended Module:_", 0, false, false},
        {"Extended Module: ", 1, false, false},
        {"M.K.", 1080, true, true},
        {"M!K!", 1080, true, true},
        {"M&K!", 1080, true, true},
        {"N.T.", 1080, true, true},
        {"CD81", 1080, true, true},
        {"OKTA", 1080, true, true},
        {"OCTA", 1080, true, true},
        {"FLT4", 1080, true, true},
        {"FLT8", 1080, true, true},
        {"EXO4", 1080, true, true},
        {"TDZ3", 1080, true, true},
        {"FA08", 1080, true, true},
        {"FLTx", 1080, false, false},
        {"m.k.", 1080, false, false},
        {"M.K.", 1079, false, false},
        {"1CHN", 1080, true, false},
        {"9CHN", 1080, true, false},
        {"10CH", 1080, true, false},
        {"32CH", 1080, true, false},
        {"99CN", 1080, true, false},
        {"XCHN", 1080, false, false},
        {"1XCH", 1080, false, false},
        {"10CX", 1080, false, false},
        {"SCRM", 44, true, false},
        {"SCRM", 43, false, false},
        {"IMPM", 0, true, false},
        {"IMPS", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.at));
        const std::vector<std::uint8_t> bytes = With(c.text, c.at);
        EXPECT_EQ(HasModuleTag(bytes), c.module);
        EXPECT_EQ(HasAmigaModTag(bytes), c.amiga);
    }
    // A file too short to hold a tag holds none.
    std::vector<std::uint8_t> cut = With("M.K.", 1080);
    // Leaves 1083 bytes, so the tag at 1080 loses its fourth.
    cut.pop_back();
    EXPECT_FALSE(HasModuleTag(cut));
    EXPECT_FALSE(HasModuleTag({}));
    std::vector<std::uint8_t> id = With("Extended Module: ", 0);
    // The text has 17 characters; 16 bytes drop its final space.
    id.resize(16);
    EXPECT_FALSE(HasXmIdText(id));
    id = With("Extended Module: ", 0);
    // Exactly 17 bytes are enough, though far fewer than the 1084 of a full buffer.
    id.resize(17);
    EXPECT_TRUE(HasXmIdText(id));
}

} // namespace
} // namespace kovax::tracker
