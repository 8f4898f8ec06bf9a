#include "platform/console.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(Console, LinesAndPromptsAreBytesAsGiven) {
    std::ostringstream out;
    std::istringstream in("Composer\r\nsecond\nlast-without-newline");
    Console console{&out, &in};
    PrintLine(console, std::string("Drums\0\0", 7));
    Prompt(console, " Author:");
    EXPECT_EQ(ReadLine(console), "Composer"); // newline and carriage return dropped
    EXPECT_EQ(ReadLine(console), "second");
    EXPECT_EQ(ReadLine(console), "last-without-newline");
    EXPECT_EQ(ReadLine(console), ""); // end of input gives the empty line
    EXPECT_EQ(out.str(), std::string("Drums\0\0\n Author:", 16));
}

} // namespace
} // namespace kovax::platform
