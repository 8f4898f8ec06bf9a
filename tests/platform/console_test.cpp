/*
 * Runs the console functions on string streams and compares every byte written, with input lines
 * that end in CRLF, LF and the end of input.
 */
#include "platform/console.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(Console, LinesAndPromptsAreBytesAsGivenWithControlCharactersAsBlanks) {
    std::ostringstream out;
    std::istringstream in("Composer\r\nsecond\nlast-without-newline");
    Console console{&out, &in};
    PrintLine(console, std::string("Drums\0\0", 7));
    // ESC and a lone 0x9B each become a blank; C2 9B, the same control character in UTF-8, becomes
    // one blank, not two. 0x81 stays, as it belongs to the character begun by 0xD0.
    PrintLine(console, "a\x1b[2J\x9b"
                       "1m\xc2\x9b"
                       "b \xd0\x81\xe9");
    Prompt(console, "\x07 Author:");
    EXPECT_EQ(ReadLine(console), "Composer"); // newline and carriage return dropped
    EXPECT_EQ(ReadLine(console), "second");
    EXPECT_EQ(ReadLine(console), "last-without-newline");
    EXPECT_EQ(ReadLine(console), ""); // end of input gives the empty line
    EXPECT_EQ(out.str(), "Drums  \na [2J 1m b \xd0\x81\xe9\n  Author:");
}

} // namespace
} // namespace kovax::platform
