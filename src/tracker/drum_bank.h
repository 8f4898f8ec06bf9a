// The digidrum slots of the tracker replay, given to samples in order of first
// use, their bytes in the SampleStore as the module reader keeps a digidrum.
#pragma once

#include "storage/storage.h"
#include "tracker/tracker.h"
#include "tracker/xmp_player.h"

#include <cstdint>
#include <vector>

namespace kovax::tracker {

class DrumBank {
public:
    DrumBank(const TrackerSong::Player& player, storage::SampleStore& store)
        : player_(player), store_(store), slotOf_(player.SampleCount(), 0) {}

    // What became of a sample asked for.
    struct Taken {
        std::uint8_t slot = 0; // its slot, 0 when none was left
        bool filled = false;   // the sample took its slot just now
        bool cut = false;      // ... and was cut to the length cap or the room left
    };

    // The slot of `sample`, filled on its first use.
    Taken SlotFor(std::size_t sample);

    const DigidrumSlots& Slots() const { return drums_; }

private:
    const TrackerSong::Player& player_;
    storage::SampleStore& store_;
    std::vector<std::int16_t> slotOf_; // by sample: 0 not yet used, -1 found no slot
    DigidrumSlots drums_;
    std::uint32_t offset_ = 0; // where the next slot's bytes go
};

} // namespace kovax::tracker
