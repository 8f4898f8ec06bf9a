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
    Module module;       // what the module reader read
    ReplayResult replay; // what the replay gave
    ym::YmHeader header; // completed from the replay
};

// The blocks of a run.
struct RunStores {
    storage::ModuleStores module; // PatternStore and SampleStore
    storage::FrameStore frames;   // the 2048 KB FrameStore
};

// Checks the header (an XM file of four channels), sets the default texts,
// applies the switches, reads the patterns and instruments, replays the song
// and completes the header, with every console line of those steps; with the
// switch REPORT, `losses` listens to the replay. nullopt when the run ends
// after a refusal line.
std::optional<Conversion> ConvertModule(platform::ByteCursor input,
                                        std::span<const std::string> switches,
                                        RunSettings& settings, RunStores& stores,
                                        report::LossReport& losses, platform::Console& console);

// With the switch REPORT: what the YM file could not carry, after the run's last line.
void PrintReport(const report::LossReport& losses, const Conversion& song,
                 const RunSettings& settings, platform::Console& console);

// The YM5 file, or the YM3b file when the switch asks for it.
void WriteYmFile(platform::ByteSink& out, const Conversion& song, const RunSettings& settings,
                 const RunStores& stores);

// Frees the FrameStore, then the pattern and sample blocks.
void ReleaseStores(RunStores& stores);

} // namespace kovax::driver
