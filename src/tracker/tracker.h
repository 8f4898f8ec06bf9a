// The tracker replay: a module of any format libxmp reads (XM, MOD, S3M, IT and
// the rest), played tick by tick as its tracker plays it, and sampled into
// register frames at a fixed frame rate. The other replay of the converter:
// its result is the same ReplayResult, with the frames in the FrameStore.
// libxmp stays inside this folder; nothing of its types crosses this header.
#pragma once

#include "model/model.h"
#include "storage/storage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kovax::tracker {

// Frame rates the -rate switch accepts, in frames per second.
inline constexpr std::uint16_t kMinFrameRate = 10;
inline constexpr std::uint16_t kMaxFrameRate = 1000;

// What the module is, as the tracker library read it.
struct SongFacts {
    std::string name;               // the module's title, as the library gives it
    std::string format;             // the format's name ("FastTracker v2.00 XM 1.04", ...)
    std::uint16_t channelCount = 0; // tracker channels
};

// What the tracker replay follows.
struct TrackerSettings {
    std::uint16_t frameRate = kYm3bFrameRate; // frames per second of the YM file
    ChannelChoice channels;                   // the tracker channel of each converter channel
    bool useDigidrums = false;                // the digidrum channel's notes start digidrums
    std::uint8_t xmDrumChannel = 3;           // converter channel of the digidrums, 0..3
    std::uint8_t ymDrumChannel = 0;           // chip voice the digidrums play on, 0..2
};

// Where in the song a tick is played, as the tracker counts it.
struct TrackerPlace {
    std::uint16_t position = 0; // order position
    std::uint16_t pattern = 0;  // the pattern it names
    std::uint16_t row = 0;      // row of that pattern
};

// What the YM file cannot carry of a song as its tracker plays it.
enum class TrackerLossKind {
    OctaveMoved,     // a tone outside the chip's periods, moved by whole octaves into range
    NoiseSample,     // a sample with no measurable pitch, played on the noise generator
    Panning,         // panning: the chip's voices have none
    SampleOffset,    // a note started inside its sample
    ShortTick,       // a tick that lasts less than a frame and is not heard
    ChipCommand,     // the default mode's chip commands (P, S, W, Y) are not read here
    DrumBeyondSlots, // a digidrum sample that found no free slot
    DrumCut,         // a digidrum sample cut to the digidrum length cap or the sample memory
};

// One loss, where the replay met it.
struct TrackerLoss {
    TrackerLossKind kind = TrackerLossKind::OctaveMoved;
    TrackerPlace place;        // where it was played
    std::uint16_t channel = 0; // the tracker channel
    std::int32_t detail = 0;   // octaves moved (+ up, - down), or the sample number
};

// Hears what the tracker replay could not carry.
class TrackerObserver {
public:
    virtual ~TrackerObserver() = default;
    virtual void Lost(const TrackerLoss& loss) = 0;
};

// A module loaded by the tracker library, ready to be played once. Owns the
// library's context.
class TrackerSong {
public:
    class Player; // the library's context and the module's samples
    explicit TrackerSong(std::unique_ptr<Player> player);
    TrackerSong(TrackerSong&&) noexcept;
    TrackerSong& operator=(TrackerSong&&) noexcept;
    ~TrackerSong();

    const SongFacts& Facts() const { return facts_; }
    Player& Library() { return *player_; }

private:
    std::unique_ptr<Player> player_;
    SongFacts facts_;
};

// The module in `bytes`, or nullopt when the library reads no module there.
std::optional<TrackerSong> LoadSong(std::span<const std::uint8_t> bytes);

// What the tracker replay produced: the frames and loop as the default
// replay gives them, and the digidrums it started.
struct TrackerResult {
    ReplayResult replay;
    DigidrumSlots drums; // slots in order of first use
};

// Plays the song once through, until it goes back to a place it has played or
// stops: one frame every 1 / frameRate s into `frames` (as many as it holds;
// the rest are counted), the loop frame where it goes back to, digidrum
// samples into `samples`. `observer`, when given, hears what was lost.
TrackerResult ReplaySong(TrackerSong& song, const TrackerSettings& settings,
                         storage::FrameStore& frames, storage::SampleStore& samples,
                         TrackerObserver* observer = nullptr);

} // namespace kovax::tracker
