// The program driver: the run sequence, the console texts, the switches. The
// run sequence is the one place that calls every stage of a conversion:
// read the module, replay it, complete the header, write the YM file, pack it.
#pragma once

#include "engine/engine.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "ym/ym.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kovax::driver {

// Longest song text (title, author, comment) a YM file gets from us.
inline constexpr std::size_t kMaxTextLength = 255;

// What the run takes from its surroundings; main() reads it from the process.
struct Environment {
    std::optional<std::string> path;          // PATH, nullopt when unset
    std::string executableDir;                // directory of the running kovax, "" if unknown
    std::optional<std::string> xmsSetting;    // KOVAX_XMS_KB, nullopt when unset
    platform::SignalGuard* signals = nullptr; // clears up after a signal; nullptr for none
};

// Everything a run follows, resolved once from the switches, the song header
// and the archiver search before the module is read; the conversion only
// reads it.
struct RunConfig {
    std::string archiverPath;      // the archiver found, "" when none was
    bool packOutput = false;       // pack the YM file: an archiver was found, and no NOPACK
    bool writeYm3b = false;        // write YM3b instead of YM5
    bool report = false;           // print what the YM file could not carry
    ChannelChoice channels;        // the tracker channel of each converter channel
    bool channelsGiven = false;    // a valid CHANNELS list chose them
    engine::ReplaySettings replay; // what the replay follows
    ym::SongTexts texts;           // the YM5 file's title, author and comment
    bool trackerMode = false;      // TRACKER: play the song as its tracker does
    std::uint16_t frameRate = kYm3bFrameRate; // RATE: frames per second of the tracker replay
    bool rateGiven = false;                   // a valid RATE switch was given
    bool drumChannelGiven = false;            // a valid DDCHNXM switch named the digidrum channel
};

// One whole run with its single catch site for failed file operations. `args`
// is the command line without the program name. Gives the exit code: 0 for
// the usage screen and a saved song, 1 after a refusal ("File not found.",
// "Invalid module.", ...), or the error number of a failed file operation.
int KovaxMain(const std::vector<std::string>& args, const Environment& env,
              platform::Console& console);

// The same conversion on a module held in memory (`name` names it in the
// console lines), without packing: the console lines of the run from the
// header check on, and the YM file's bytes; nullopt when the run stopped
// before writing. A module that ends early throws IoError. `switches` are
// what arguments 3 and on would be.
std::optional<std::vector<std::uint8_t>> ConvertInMemory(const std::string& name,
                                                         std::span<const std::uint8_t> module,
                                                         std::span<const std::string> switches,
                                                         platform::Console& console);

void PrintUsage(platform::Console& console);

// Resolves the switches (arguments 3 to the last) against the song header, in
// order, with their prompts and warning lines on `console`; the texts default
// to the module's name as title and the converter's comment. Without a valid
// channel list of CHANNELS a module converts the channels ImpliedChannels
// gives (`cellsBeyondFour`: a cell of a channel from 4 on holds anything);
// when it gives none, the line "Only 4-channel modules, please." is printed
// (after the switches' own lines when CHANNELS was given), and the result is
// nullopt: the caller adds the hint. The tracker replay (TRACKER) takes any
// channel count.
std::optional<RunConfig> ResolveRun(std::span<const std::string> switches, const SongInfo& song,
                                    bool cellsBeyondFour, const std::string& archiverPath,
                                    platform::Console& console);

// The converter channels of a module without a channel list: a module of 1 to
// 3 channels as itself (the other converter channels empty), of four or of
// more whose channels from 4 on are empty as its first four; nullopt for any
// other.
std::optional<ChannelChoice> ImpliedChannels(std::uint16_t channelCount, bool cellsBeyondFour);

// The refusal's hint, naming `channels` as a list to try.
void PrintChannelHint(std::span<const std::uint16_t> channels, platform::Console& console);

// True when `name`, a file name, begins with '-' and the switch reader would
// take it for a switch.
bool NamesASwitch(const std::string& name);

// True when one of the switches is TRACKER: the song is read by the tracker
// library and played by the tracker replay.
bool AsksForTracker(std::span<const std::string> switches);

// The value of a decimal number written in full, with an optional sign; any
// other text, or a value beyond 32 bits, gives 0.
std::int32_t StringToNumber(const std::string& text);

} // namespace kovax::driver
