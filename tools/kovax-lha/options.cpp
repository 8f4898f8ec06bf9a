/*
 * Turns the argument list, without the program name, into an Options value. The first word selects
 * the command, the switches after it are applied one at a time, the next word is the archive and
 * the rest are files or member names. Wrong usage throws UsageError, for which main prints the
 * usage text too; a refused header level throws Failure, which gives one line only.
 */
#include "options.h"

#include "failure.h"

namespace kovax::lha {

namespace {

bool AsksForHelp(const std::string& word) {
    return word == "-h" || word == "--help";
}

Command CommandFromLetter(const std::string& word) {
    if (word == "a") {
        return Command::Add;
    }
    if (word == "m") {
        return Command::Move;
    }
    if (word == "l") {
        return Command::List;
    }
    if (word == "v") {
        return Command::Verbose;
    }
    if (word == "t") {
        return Command::Test;
    }
    if (word == "x" || word == "e") {
        return Command::Extract;
    }
    throw UsageError("unknown command '" + word + "'");
}

// Applies one switch; `-m` (never ask) and `-n2` (no progress display) describe
// what the tool always does, and `-h0` the only header level it writes.
void ApplySwitch(const std::string& word, Options& options) {
    if (word == "-m" || word == "-n2" || word == "-h0") {
        return;
    }
    if (word == "-f") {
        options.overwrite = true;
        return;
    }
    if (word == "-h1" || word == "-h2") {
        // YM players read level-0 headers only; an archive with any other one
        // would not play, so the request is refused rather than ignored.
        throw Failure("header level " + word.substr(2) +
                      " is not written: YM players read level 0 only (-h0)");
    }
    throw UsageError("unknown switch '" + word + "'");
}

} // namespace

Options ParseCommandLine(std::span<const std::string> args) {
    if (args.empty()) {
        throw UsageError("no command given");
    }
    Options options;
    if (AsksForHelp(args[0])) {
        options.command = Command::Help;
        return options;
    }
    // Recognised as the first word only; after a command it reaches ApplySwitch and is an unknown
    // switch.
    if (args[0] == "--version") {
        options.command = Command::Version;
        return options;
    }
    options.command = CommandFromLetter(args[0]);
    std::size_t i = 1;
    // Stops at the first word that is no switch. The size test comes before the look at the first
    // character, so an empty word is not indexed, and a lone "-" counts as the archive name. For
    // {"x", "-f", "a.lzh", "-m"} the loop ends with i = 2, and "-m" becomes a member name.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        // Help overrides the command, but a bad switch standing before it has already thrown.
        if (AsksForHelp(args[i])) {
            options.command = Command::Help;
            return options;
        }
        ApplySwitch(args[i], options);
    }
    // Guards the access to args[i] below when nothing but switches followed the command.
    if (i == args.size()) {
        throw UsageError("no archive given");
    }
    options.archive = args[i++];
    options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // For the reading commands an empty list is valid and means all members.
    if ((options.command == Command::Add || options.command == Command::Move) &&
        options.files.empty()) {
        throw UsageError("no files to add");
    }
    return options;
}

std::string_view UsageText() {
    // The view points at a string literal, which lives as long as the program, so callers may keep
    // it.
    return "usage: kovax-lha COMMAND [-SWITCH ...] ARCHIVE [FILE ...]\n"
           "       kovax-lha -h | --help | --version\n"
           "commands:\n"
           "  a  add the files (a member of the same name is replaced)\n"
           "  m  as a, then delete the files\n"
           "  l  list the members\n"
           "  v  list the members with their CRC and header level\n"
           "  t  test the members' CRCs\n"
           "  x  extract into the current directory (e does the same)\n"
           "switches (before ARCHIVE):\n"
           "  -m   never ask (kovax-lha never does)\n"
           "  -h0  level-0 headers, the only level written\n"
           "  -n2  no progress display (there is none)\n"
           "  -f   let extraction overwrite existing files\n"
           "Members are written as -lh5- with generic level-0 headers, the form YM players read.\n"
           "Extraction keeps only the last part of a member's name (after '/' or '\\').\n";
}

std::string VersionText() {
    return std::string("kovax-lha ") + KOVAX_VERSION + "\n";
}

} // namespace kovax::lha
