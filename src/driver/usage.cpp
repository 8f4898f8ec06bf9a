/*
 * Prints the command-line help: a fixed table of text lines, sent in order to the console the
 * caller passes in.
 */
#include "driver/driver.h"

namespace kovax::driver {

void PrintUsage(platform::Console& console) {
    // The array takes its length from the initialisers, so a new line of help needs no count
    // changed. The text is plain literals, so a switch that is added or renamed has to be edited
    // here by hand.
    static constexpr const char* kUsage[] = {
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
    // Table order is screen order, and each entry is one PrintLine call, so the strings carry no
    // newline of their own.
    for (const char* line : kUsage) {
        platform::PrintLine(console, line);
    }
}

} // namespace kovax::driver
