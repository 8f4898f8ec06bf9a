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

// The switches' results and the song texts.
struct RunSettings {
    bool packOutput = false;               // pack the YM file with the archiver
    bool writeYm3b = false;                // write YM3b instead of YM5
    bool report = false;                   // print what the YM file could not carry
    std::optional<ChannelChoice> channels; // the tracker channels CHANNELS chose, in order
    engine::ReplaySettings replay;         // what the replay follows
    ym::SongTexts texts;                   // the YM5 file's title, author and comment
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

// Applies the switches (arguments 3 to the last) to `settings` in order,
// prompting and reporting on `console`. A channel list of CHANNELS must name
// channels below `trackerChannels`, the module's channel count.
void ApplySwitches(std::span<const std::string> switches, std::uint16_t trackerChannels,
                   RunSettings& settings, platform::Console& console);

// True when one of the switches is CHANNELS, whatever its list.
bool NamesChannels(std::span<const std::string> switches);

// The value of a decimal number written in full, with an optional sign; any
// other text, or a value beyond 32 bits, gives 0.
std::int32_t StringToNumber(const std::string& text);

} // namespace kovax::driver
