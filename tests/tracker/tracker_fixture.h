// Modules for the tracker replay, built with the module builders, and their
// replay: the stores come from an emulated XMS driver of the test's own, and
// every stored frame is read back from the FrameStore.
#pragma once

#include "storage/storage.h"
#include "support/tracker_modules.h"
#include "tracker/tracker.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::tracker::test {

using namespace kovax::xmbuild;
using kovax::test::InstrumentOf;
using kovax::test::LoopedSample;
using kovax::test::Square;
using kovax::test::TrackerIt;
using kovax::test::TrackerMod;
using kovax::test::TrackerS3m;
using kovax::test::TrackerXm;

// The tone period of a frequency, as the chip's 2 MHz clock gives it.
inline std::uint16_t PeriodOf(double hz) {
    return static_cast<std::uint16_t>(std::lround(125000.0 / hz));
}

// A voice's tone period in a frame.
inline std::uint16_t TonePeriod(const RegisterFrame& f, int voice) {
    return static_cast<std::uint16_t>(f[2 * voice] | (f[2 * voice + 1] & 0x0F) << 8);
}

// The frames of one tracker replay, and what it gave.
struct TrackerRun {
    TrackerResult result;
    std::vector<RegisterFrame> frames;
    std::vector<TrackerLoss> losses;
};

struct LossList : TrackerObserver {
    std::vector<TrackerLoss> losses;
    void Lost(const TrackerLoss& loss) override { losses.push_back(loss); }
};

// Replays `bytes` with `settings`; fails the test when the library reads no module.
inline TrackerRun Replay(const std::vector<std::uint8_t>& bytes,
                         const TrackerSettings& settings = TrackerSettings{}) {
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    storage::Xms xms;
    std::optional<storage::ModuleStores> stores = storage::AllocateModuleStores(xms, console);
    std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms, console);
    if (!stores || !frames) {
        throw std::runtime_error("no stores: " + out.str());
    }
    std::optional<TrackerSong> song = LoadSong(bytes);
    TrackerRun run;
    if (!song) {
        ADD_FAILURE() << "the library read no module";
        return run;
    }
    LossList losses;
    run.result = ReplaySong(*song, settings, *frames, stores->samples, &losses);
    run.losses = losses.losses;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(run.result.replay.storedFrames) *
                                  storage::kFrameBytes);
    storage::LoadFrameBytes(*frames, 0, raw);
    run.frames.resize(static_cast<std::size_t>(run.result.replay.storedFrames));
    for (std::size_t n = 0; n < run.frames.size(); ++n) {
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(n * storage::kFrameBytes),
                    storage::kFrameBytes, run.frames[n].begin());
    }
    return run;
}

inline TrackerRun Replay(const XmModule& module, const TrackerSettings& settings = {}) {
    return Replay(BuildXm(module), settings);
}

} // namespace kovax::tracker::test
