// The stages of a conversion from the header check to the completed header,
// and the YM writer's choice: shared by the run sequence and the in-memory
// conversion.
#pragma once

#include "driver/driver.h"
#include "platform/byte_cursor.h"
#include "report/report.h"
#include "storage/storage.h"

#include <optional>
#include <span>
#include <string>

namespace kovax::driver {

// A replayed song, ready to be written.
struct Conversion {
    RunConfig config;          // what the run follows
    Module module;             // what the module reader read (empty for the tracker replay)
    ReplayResult replay;       // what the replay gave
    DigidrumSlots drums;       // the digidrums the YM file carries
    ym::YmHeader header;       // completed from the replay
    report::LossReport losses; // what the replay could not carry, with REPORT
    std::span<const std::uint8_t> input; // the module's bytes, as long as the run's input lives
};

// The blocks of a run, freed when it goes (the FrameStore first).
struct RunStores {
    storage::ModuleStores module; // PatternStore and SampleStore
    storage::FrameStore frames;   // the 2048 KB FrameStore
};

// Checks the header (an XM file; with TRACKER, any module the tracker library
// reads), resolves the run's switches against it, reads the patterns and
// instruments, replays the song with the replay the switches choose and
// completes the header, with every console line of those steps. nullopt when
// the run ends after a refusal line.
std::optional<Conversion> ConvertInput(platform::ByteCursor input,
                                       std::span<const std::string> switches,
                                       const std::string& archiverPath, RunStores& stores,
                                       platform::Console& console);

// With the switch REPORT: what the YM file could not carry, after the run's last line.
void PrintReport(const Conversion& song, platform::Console& console);

// The YM5 file, or the YM3b file when the switch asks for it.
void WriteYmFile(platform::ByteSink& out, const Conversion& song, const RunStores& stores);

} // namespace kovax::driver
