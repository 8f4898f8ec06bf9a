#include "tone_notes.h"

#include "tracker/chip_voice.h"
#include "tracker/sample_cycle.h"
#include "tracker/tracker.h"
#include "tracker/xmp_player.h"

#include <numeric>
#include <stdexcept>

namespace kovax::bench {

namespace {

using tracker::SampleVoice;

// A song this long is cut here (about six hours at 50 Hz).
constexpr std::uint64_t kMostFrames = std::uint64_t{1} << 20;

// The library's effect F (set speed) with 0: an XM stops there.
constexpr std::uint8_t kFxSetSpeed = 0x0F;

// The end of the tick now playing, counted exactly in frames as the fraction
// end_ / unit_ (the unit the least common multiple of twice each BPM met), so
// that a frame on a tick's edge falls in the tick that starts there.
class FrameClock {
public:
    explicit FrameClock(std::uint16_t frameRate) : frameRate_(frameRate) {}

    // Moves the end on by a tick of `bpm`: frameRate x 2.5 / bpm frames,
    // frameRate x 5 / (2 bpm).
    void Advance(std::uint16_t bpm) {
        const std::uint64_t denominator = 2 * std::uint64_t{bpm};
        const std::uint64_t unit = std::lcm(unit_, denominator);
        if (unit > kLargestUnit) {
            throw std::runtime_error("too many tempos to count the time exactly");
        }
        end_ *= unit / unit_;
        unit_ = unit;
        end_ += std::uint64_t{frameRate_} * 5 * (unit_ / denominator);
    }

    // Frame n (at n frames) lies before the end of the tick.
    bool Before(std::uint64_t n) const { return n * unit_ < end_; }

private:
    static constexpr std::uint64_t kLargestUnit = std::uint64_t{1} << 32;
    std::uint16_t frameRate_;
    std::uint64_t unit_ = 1; // the time's denominator
    std::uint64_t end_ = 0;  // the tick's end, in frames x unit_
};

} // namespace

std::optional<TrackerTones> PlayToneNotes(std::span<const std::uint8_t> bytes,
                                          std::uint16_t frameRate) {
    std::optional<tracker::TrackerSong> song = tracker::LoadSong(bytes);
    if (!song) {
        return std::nullopt;
    }
    tracker::TrackerSong::Player& player = song->Library();
    TrackerTones tones;
    tones.channels = song->Facts().channelCount;
    std::vector<std::optional<SampleVoice>> sounds(player.SampleCount());
    FrameClock clock(frameRate);
    std::uint64_t next = 0; // the next frame to take
    tracker::TickState tick;
    while (next < kMostFrames && player.Next(tick) && !tick.looped) {
        if (tick.tick == 0 && player.IsXm()) {
            bool stops = false;
            for (const tracker::ChannelTick& ch : tick.channels) {
                stops = stops || (ch.event.effect == kFxSetSpeed && ch.event.param == 0);
            }
            if (stops) {
                break;
            }
        }
        if (tick.bpm == 0) {
            throw std::runtime_error("a tick of 0 BPM");
        }
        std::vector<ToneNote> notes;
        std::uint16_t noises = 0;
        for (std::size_t c = 0; c < tick.channels.size(); ++c) {
            const tracker::ChannelTick& ch = tick.channels[c];
            if (ch.sample < 0 || ch.volume == 0 || !(ch.period > 0)) {
                continue;
            }
            std::optional<SampleVoice>& sound = sounds[static_cast<std::size_t>(ch.sample)];
            if (!sound) {
                sound = tracker::AnalyseSample(player.Wave(static_cast<std::size_t>(ch.sample)));
            }
            if (sound->kind == SampleVoice::Kind::Noise) {
                ++noises;
            }
            if (sound->kind != SampleVoice::Kind::Tone) {
                continue;
            }
            const double hz = player.PlaybackRate(ch.period) / sound->cycle;
            notes.push_back(
                ToneNote{static_cast<std::uint16_t>(c), tracker::ToneOf(hz).period, ch.volume});
        }
        clock.Advance(tick.bpm);
        for (; clock.Before(next) && next < kMostFrames; ++next) {
            tones.frames.push_back(notes);
            tones.noises.push_back(noises);
        }
    }
    return tones;
}

} // namespace kovax::bench
