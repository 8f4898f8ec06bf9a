// The conversion report: what the YM file could not carry, and where to look
// for it in the tracker. It listens to the replay (as its observer), which
// tells it each row it played; what of a row is lost it decides from the
// effect table; it knows nothing of how frames are composed. Printed by the
// -report switch after the run's last line.
#pragma once

#include "engine/engine.h"
#include "model/model.h"
#include "platform/console.h"
#include "tracker/tracker.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kovax::report {

// What of a song the replay could not turn into chip registers.
enum class LossKind {
    Effect,            // a voice channel's effect that is not converted
    EffectPart,        // a voice channel's effect of which a part is not converted
    TempoChange,       // F with a parameter past kLastSpeed: a BPM, which a YM file cannot change
    VolumeCommand,     // a voice channel's volume-column command that is not converted
    DrumChannelEffect, // an effect in the digidrum channel other than speed and pattern break
    DrumChannelVolume, // a volume-column byte in the digidrum channel
    DrumWithoutSlot,   // a digidrum-channel note whose instrument has no digidrum slot
    DrumsOff,          // a digidrum-channel note while digidrums are off
    SpeedZero,         // F00: a row of 256 ticks here, where the tracker stops the song
    SilentNote,        // a note the pitch table has no tone period for
    MissingPattern,    // an order entry naming a pattern the file lacks
    EmptyPattern,      // an order entry naming a pattern stored with no rows
    LeftOutNote,       // a note of a tracker channel the CHANNELS switch left out
    // What the tracker replay cannot carry.
    OctaveMoved,     // tones outside the chip's periods, moved by whole octaves
    NoiseSample,     // a sample with no measurable pitch, played on the noise generator
    Panning,         // panning
    SampleOffset,    // a note started inside its sample
    ShortTick,       // ticks shorter than a frame, not heard
    ChipCommand,     // the default mode's chip commands, not read by the tracker replay
    DrumBeyondSlots, // digidrum samples that found no free slot
    DrumCut,         // digidrum samples cut to the length cap or the sample memory
    NoVoice,         // notes that found no voice: more sounded than there are voices
    DrumOverlap,     // drum hits on a tick that started a louder one
};

// Where in the song a loss was met: the order position, the pattern it
// names, and the row.
struct Place {
    std::uint16_t position = 0;
    std::uint16_t pattern = 0;
    std::uint16_t row = 0;
    Place() = default;
    Place(std::uint16_t position, std::uint16_t pattern, std::uint16_t row)
        : position(position), pattern(pattern), row(row) {}
    Place(const engine::PlayPlace& place) // NOLINT: a replay's place is a place
        : position(place.position), pattern(place.pattern), row(place.row) {}
};

// One loss, where the replay met it: the cell of tracker channel `channel` on
// tick 0 of the row at `place`, or, for a pattern, the position alone.
struct Loss {
    LossKind kind = LossKind::Effect;
    Place place;               // where it was played
    std::uint16_t channel = 0; // the tracker channel of the cell
    RowCell cell;              // the cell itself
    std::int32_t detail = 0;   // tracker replay: octaves moved, or the instrument number
    double seconds = 0;        // NoVoice: how long it went unheard
    bool counts = true;        // false: only more time of a loss already counted
};

// How an instrument was used.
enum class InstrumentUse {
    Voice,    // named by a cell of a voice channel
    Digidrum, // started as a digidrum
};

// What the report takes from the run besides the replay's account.
struct RunFacts {
    bool writeYm3b = false;               // the file is YM3b
    bool useDigidrums = false;            // digidrums are on
    std::uint8_t xmDrumChannel = 3;       // the tracker channel of the digidrums
    std::uint16_t frameRate = 0;          // frames per second of the YM file's header
    std::string leftOutChannels;          // the tracker channels CHANNELS left out, "4, 5, 6, 7"
    bool trackerMode = false;             // the tracker replay played the song
    bool logVolume = false;               // LOGVOL was given
    bool rateGiven = false;               // RATE was given
    bool useAltPitchTable = false;        // FREQTORVIK: the pitch table of the tone voices
    std::span<const std::uint8_t> module; // the module's bytes, for its samples' waveforms
};

// The losses of one replay, counted by kind in order of first occurrence.
class LossReport {
public:
    void Lost(const Loss& loss);
    void InstrumentUsed(std::uint8_t instrument, InstrumentUse use, const Place& place,
                        std::uint16_t channel);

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
        Loss first; // the first time, with its place and cell
        std::uint32_t count = 0;
        double seconds = 0; // how long the losses of the kind lasted, where that is told
    };
    void Count(const Key& key, const Loss& loss);

    std::vector<Entry> entries_;                          // in order of first occurrence
    std::unordered_map<Key, std::size_t, KeyHash> index_; // where each kind is in entries_
    std::uint32_t digidrumStarts_ = 0;                    // digidrums the replay started
};

// Listens to the default replay and tells `losses` what each played row holds
// that the YM file does not carry, as the effect table says, channel by
// channel, and which instruments it uses. Lives as long as the replay.
class LossFinder : public engine::ReplayObserver {
public:
    LossFinder(const Module& module, const engine::ReplaySettings& settings, LossReport& losses)
        : module_(module), settings_(settings), losses_(losses) {}

    void PositionPlayed(const engine::PlayPlace& place, bool stored) override;
    void RowPlayed(const engine::PlayedRow& row) override;

private:
    void Timing(const engine::PlayPlace& place, std::uint16_t channel, const RowCell& cell);
    void LeftOutCells(const engine::PlayedRow& row);
    void DrumCell(const engine::PlayPlace& place, std::uint16_t channel, const RowCell& cell);
    void VoiceCell(const engine::PlayPlace& place, std::uint16_t channel, const RowCell& cell);

    const Module& module_;                   // the module played
    const engine::ReplaySettings& settings_; // what the replay followed
    LossReport& losses_;                     // where the losses go
};

// A cell of a pattern that holds one of the default mode's chip commands.
struct ChipCommandCell {
    std::uint16_t pattern = 0;
    std::uint16_t row = 0;
    std::uint16_t channel = 0; // tracker channel
    std::uint8_t effect = 0;   // P, S, W or Y
};

// Listens to the tracker replay and tells `losses` what it lost: what the
// replay says, and the chip commands among `chipCommands` on the rows it plays.
class TrackerLossFinder : public tracker::TrackerObserver {
public:
    TrackerLossFinder(LossReport& losses, const std::vector<ChipCommandCell>& chipCommands);
    void Lost(const tracker::TrackerLoss& loss) override;
    void RowPlayed(const tracker::TrackerPlace& place) override;

private:
    LossReport& losses_; // where the losses go
    // The chip commands by pattern and row (pattern << 16 | row).
    std::unordered_map<std::uint32_t, std::vector<ChipCommandCell>> chipCommands_;
};

} // namespace kovax::report
