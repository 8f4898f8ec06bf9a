// Console texts of kovax as the tests expect them.
#pragma once

#include <string>
#include <vector>

namespace kovax::test {

inline constexpr const char* kBanner = "KOVAX v1.20";
inline constexpr const char* kGoOn = "Enter no parameters for help screen.";
inline constexpr const char* kNoArchiver =
    "  *** kovax-lha not found. Set PATH-environment variable. (Saving unpacked file!)";

// Lines joined with "\n" and ended by one, as the console shows them.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The name line of the sample loader for a name the module builder padded
// with zero bytes: "name:" and the 22 name bytes as the console shows them,
// every control byte (the padding included) as a blank.
inline std::string NameLine(const std::string& name) {
    std::string shown = name;
    shown.resize(22, '\0');
    for (char& c : shown) {
        if ((c >= 0 && c < 0x20) || c == 0x7F) {
            c = ' ';
        }
    }
    return "name:" + shown;
}

} // namespace kovax::test
