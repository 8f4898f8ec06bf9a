// Console texts of kovax as the tests expect them.
#pragma once

#include <string>
#include <vector>

namespace kovax::test {

inline constexpr const char* kBanner = "KOVAX v" KOVAX_VERSION;
inline constexpr const char* kGoOn = "Enter no parameters for help screen.";
inline constexpr const char* kNoArchiver =
    "  *** kovax-lha not found. Set PATH-environment variable. (Saving unpacked file!)";

// The usage screen, after the banner.
inline const std::vector<std::string> kUsageScreen = {
    "Usage: kovax <file.xm> <file.ym> [switches]",
    "",
    "Switches: -a<author>      Uses <author> as... author! (No spaces!)",
    "          -ddchnxm<chn>   Uses channel <chn> as digidrum channel (in .XM).",
    "          -ddchnym<chn>   Uses channel <chn> as digidrum channel (in .YM).",
    "          -freqtorvik     Uses Torvik's frequency table.",
    "          -nodigi         Does not use samples.",
    "          -nopack         Does not pack file.",
    "          -oldmodvib      Uses .mod stylish vibrato. (Reset every tick #0)",
    "          -promptauthor   Prompts for author.",
    "          -prompttitle    Prompts for song title.",
    "          -logvol         Uses logarithmic volume.",
    "          -ym3b           Writes YM3b file instead of YM5.",
    "          -report         Reports what the YM file could not carry.",
    "          -channels<a,b,..> Converts these tracker channels, in this order.",
    "          -tracker        Plays the song as its tracker does (any module).",
    "          -rate<hz>       Frames per second with -tracker (10 to 1000, 50).",
};

// Lines joined with "\n" and ended by one, as the console shows them.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The report of a console text: its lines after " Report:" as printed (at
// most 80 columns each) and the same lines with every continuation line
// (indented by four more blanks) joined to the line it goes on.
struct ReportLines {
    std::vector<std::string> printed;
    std::vector<std::string> joined;
};

inline ReportLines ReportOf(const std::string& out) {
    ReportLines report;
    const std::string marker = " Report:\n";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) {
        return report;
    }
    for (std::size_t from = at + marker.size(), end;
         (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = out.substr(from, end - from);
        report.printed.push_back(line);
        if (line.starts_with("      ") && !report.joined.empty()) {
            report.joined.back() += " " + line.substr(6);
        } else {
            report.joined.push_back(line);
        }
    }
    return report;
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
