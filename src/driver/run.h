// The run record: every process-wide record of one conversion, created by main()
// and passed by reference, so that each run (and each test) starts from zero.
#pragma once

#include "engine/engine.h"
#include "platform/platform.h"
#include "storage/storage.h"
#include "xm/xm.h"
#include "ym/ym.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovax {

// Longest song text (title, author, comment) a YM file gets from us.
inline constexpr std::size_t kMaxTextLength = 255;

// The switches' results, the song texts and the input name.
struct RunSettings {
    bool packOutput = false;        // pack the YM file with the archiver
    bool writeYm3b = false;         // write YM3b instead of YM5
    bool useDigidrums = false;      // the YM file carries the digidrums
    bool modVibrato = false;        // vibrato position reset on tick 0 of a vibrato row
    bool useAltPitchTable = false;  // take tone periods from the alternative table
    bool logVolume = false;         // map volumes through the logarithmic curve
    std::uint8_t xmDrumChannel = 0; // tracker channel that carries the digidrums, 0..3
    std::uint8_t ymDrumChannel = 0; // chip voice the digidrums play on, 0..2
    std::string songTitle;          // at most 255 bytes
    std::string songAuthor;         // at most 255 bytes
    std::string songComment;        // at most 255 bytes
    std::string inputName;          // argument 1, used whole
};

// What the run takes from its surroundings; main() fills it from the process.
struct Environment {
    std::optional<std::string> path; // PATH, nullopt when unset
    std::string executableDir;       // directory of the running kovax, "" if unknown
};

struct Run {
    platform::Console console;     // all texts go here; prompts read from here
    std::vector<std::string> args; // the command line without the program name
    Environment env;
    RunSettings settings;
    std::string archiverPath;                     // where the archiver was found, "" when not found
    xm::ModuleData module;                        // song header, pattern headers, digidrum slots
    engine::EngineState engine;                   // replay state
    ym::YmHeader ymHeader;                        // the YM5 header record
    std::int32_t writerFrames = 0;                // frames the writers walk
    storage::Xms xms;                             // XMS client and emulated driver
    storage::Stores stores;                       // the three blocks
    std::vector<std::size_t>* writeLog = nullptr; // when set, the YM writers log each write's size
};

// Keeps at most kMaxTextLength bytes of `text`, as a song text holds.
inline std::string ShortText(std::string text) {
    if (text.size() > kMaxTextLength) {
        text.resize(kMaxTextLength);
    }
    return text;
}

} // namespace kovax
