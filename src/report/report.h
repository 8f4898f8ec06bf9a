// The conversion report: what the YM file could not carry, and where to look
// for it in the tracker. It listens to the replay (as its observer), which
// tells it what it met on the path it played; it knows nothing of how frames
// are composed. Printed by the -report switch after the run's last line.
#pragma once

#include "engine/engine.h"
#include "model/model.h"
#include "platform/console.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kovax::report {

// What the report takes from the run besides the replay's account.
struct RunFacts {
    bool writeYm3b = false;         // the file is YM3b
    bool useDigidrums = false;      // digidrums are on
    std::uint8_t xmDrumChannel = 3; // the tracker channel of the digidrums
    std::uint16_t frameRate = 0;    // frames per second of the YM file's header
    std::string leftOutChannels;    // the tracker channels CHANNELS left out, "4, 5, 6, 7"
};

class LossReport : public engine::ReplayObserver {
public:
    void Lost(const engine::Loss& loss) override;
    void InstrumentUsed(std::uint8_t instrument, engine::InstrumentUse use,
                        const engine::PlayPlace& place, std::uint16_t channel) override;

    // " Report:" and one line per kind of loss, in order of first occurrence,
    // or "  Nothing was left out.".
    void Print(const Module& module, const ReplayResult& replay, const RunFacts& facts,
               platform::Console& console) const;

private:
    // What one kind of loss is: the loss and what tells its kinds apart (the
    // effect, its E sub-effect, the BPM, the volume command, the instrument).
    struct Key {
        std::uint32_t kind = 0;   // LossKind, or past them an instrument use
        std::uint32_t detail = 0; // what tells one loss of the kind from another
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return key.kind << 16 ^ key.detail; }
    };
    // How often a kind of loss was met, and where first.
    struct Entry {
        Key key;
        engine::Loss first; // the first time, with its place and cell
        std::uint32_t count = 0;
    };
    void Count(const Key& key, const engine::Loss& loss);

    std::vector<Entry> entries_;                          // in order of first occurrence
    std::unordered_map<Key, std::size_t, KeyHash> index_; // where each kind is in entries_
    std::uint32_t digidrumStarts_ = 0;                    // digidrums the replay started
};

} // namespace kovax::report
