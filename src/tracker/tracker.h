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
#include <stdexcept>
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
    // The tracker channel of each converter channel (CHANNELS): voices A to C
    // are the converter channels other than the digidrum one. nullopt: the
    // voices go, tick by tick, to the notes that sound, on any channel.
    std::optional<ChannelChoice> channels;
    bool useDigidrums = false; // drum hits start digidrums
    // The channel whose notes are the drum hits: a converter channel with
    // `channels` (3 when nullopt), else a tracker channel. nullopt without
    // `channels`: a note of a short sample without a loop is a drum hit, on
    // whatever channel it plays.
    std::optional<std::uint8_t> drumChannel;
    std::uint8_t ymDrumChannel = 0; // chip voice the digidrums play on, 0..2
};

// A sample shorter than this at its playback rate, without a loop, is a drum
// hit when the drum hits are found by themselves.
inline constexpr double kDrumHitSeconds = 1.0;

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
    DrumBeyondSlots, // a drum hit whose sample found no free slot
    DrumCut,         // a digidrum sample cut to the digidrum length cap or the sample memory
    NoVoice,         // a note that found no voice: more sounded than there are voices
    DrumOverlap,     // a drum hit on a tick that started a louder one
};

// One loss, where the replay met it.
struct TrackerLoss {
    TrackerLossKind kind = TrackerLossKind::OctaveMoved;
    TrackerPlace place;        // where it was played
    std::uint16_t channel = 0; // the tracker channel
    std::int32_t detail = 0;   // octaves moved (+ up, - down), or the instrument's number
    double seconds = 0;        // NoVoice: how long the note went unheard on this tick
    bool counts = true;        // a loss of its own; false: more time of one already told
};

// Hears what the tracker replay could not carry.
class TrackerObserver {
public:
    virtual ~TrackerObserver() = default;
    virtual void Lost(const TrackerLoss& loss) = 0;
    // A row is about to play its tick 0.
    virtual void RowPlayed(const TrackerPlace& place) { (void)place; }
};

// The tracker library failed while it played a module (its process ended
// before the song did): a module it cannot play.
class LibraryFault : public std::runtime_error {
public:
    LibraryFault() : std::runtime_error("the tracker library failed on the module") {}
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
