// The tracker replay: the library plays the song a tick at a time, and every
// frame of the YM file shows the tick that sounds at its time. Each tick the
// tone voices are given to channels (the converter channels CHANNELS names,
// or the notes that sound), tones, noise and volumes come from those
// channels' final state, and drum hits start digidrums at the sample's rate.
#include "engine/drum_timer.h"
#include "tracker/chip_voice.h"
#include "tracker/drum_bank.h"
#include "tracker/events.h"
#include "tracker/tracker.h"
#include "tracker/voices.h"
#include "tracker/xmp_player.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kovax::tracker {

namespace {

// Times are counted in frames; a frame this close to a tick's start counts as
// inside it, so that rounding never moves a frame that lies on an edge.
constexpr double kEdge = 1e-6;

// A song plays at most this many frames before the replay stops counting the
// frames it cannot keep (about six hours at 50 Hz).
constexpr std::int64_t kMaxCountedFrames = std::int64_t{kMaxFrames} * 8;

// The chip's voices and the registers the replay writes.
constexpr std::size_t kVoices = 3;
constexpr std::uint8_t kAllOff = 0x3F; // R7: tone off at bit v, noise off at bit v + 3
constexpr std::size_t kNoiseRegister = 6;
constexpr std::size_t kMixerRegister = 7;
constexpr std::size_t kFirstVolumeRegister = 8;
constexpr std::size_t kEnvelopeShapeRegister = 13;
constexpr std::uint8_t kNoEnvelopeShape = 0xFF;
constexpr std::size_t kDrumVoiceRegister = 3; // bits 4-5: the digidrum's voice + 1
constexpr std::size_t kDrumCountRegister = 15;
constexpr std::uint8_t kDefaultDrumChannel = 3; // the converter channel of the digidrums

constexpr std::uint8_t kNoChannel = 0xFF;

// How each sample sounds, analysed when it is first played.
class SampleVoices {
public:
    explicit SampleVoices(const TrackerSong::Player& player)
        : player_(player), voices_(player.SampleCount()) {}

    const SampleVoice& Of(std::size_t sample) {
        std::optional<SampleVoice>& voice = voices_[sample];
        if (!voice) {
            voice = AnalyseSample(player_.Wave(sample));
        }
        return *voice;
    }

private:
    const TrackerSong::Player& player_;
    std::vector<std::optional<SampleVoice>> voices_; // by sample
};

// What the replay knows of one tracker channel from tick to tick.
struct ChannelNote {
    std::uint32_t note = 0;   // the number of the note it plays; a new one for each
    bool sounded = false;     // it sounds on this tick (after FollowNotes), on the last before
    std::int16_t sample = -1; // the sample of the last tick
    bool drum = false;        // the note is a drum hit
    bool unvoiced = false;    // the note was told as one that found no voice
    bool toldSound = false;   // its octave move or its noise was told
};

// Everything one replay carries from tick to tick.
class Replay {
public:
    Replay(TrackerSong::Player& player, const TrackerSettings& settings,
           storage::FrameStore& frames, storage::SampleStore& samples, TrackerObserver* observer)
        : player_(player), settings_(settings), sounds_(player), drums_(player, samples),
          frames_(frames), observer_(observer), xm_(player.IsXm()),
          allotment_(settings.useDigidrums ? kVoices - 1 : kVoices) {
        // The chip voices that play tones: all, or, when the voices go to the
        // notes that sound, all but the digidrums' one.
        for (std::uint8_t v = 0; v < kVoices; ++v) {
            if (settings.channels || !settings.useDigidrums || v != settings.ymDrumChannel) {
                toneVoices_.push_back(v);
            }
        }
        if (settings.channels) {
            // Voices A to C are the converter channels other than the digidrum one.
            const std::uint8_t drum = settings.drumChannel.value_or(kDefaultDrumChannel);
            for (std::uint8_t c = 0; c < kConvertedChannels && fixedTones_.size() < kVoices; ++c) {
                if (c != drum) {
                    fixedTones_.push_back(c);
                }
            }
        }
    }

    TrackerResult Run();

private:
    // The tracker channel a converter channel plays, or kNoChannel.
    std::uint8_t TrackerChannel(std::size_t converter, const TickState& tick) const {
        const std::int32_t t = settings_.channels->trackerChannel[converter];
        return t != ChannelChoice::kNone && static_cast<std::size_t>(t) < tick.channels.size()
                   ? static_cast<std::uint8_t>(t)
                   : kNoChannel;
    }
    void Lose(TrackerLossKind kind, const TickState& tick, std::size_t channel, std::int32_t detail,
              double seconds = 0, bool counts = true) {
        if (observer_ != nullptr) {
            observer_->Lost(TrackerLoss{kind, tick.place, static_cast<std::uint16_t>(channel),
                                        detail, seconds, counts});
        }
    }
    void ReportRow(const TickState& tick);
    bool Sounds(const ChannelTick& ch);
    bool IsDrumHit(std::size_t channel, const ChannelTick& ch, const TickState& tick);
    void FollowNotes(const TickState& tick);
    void StartDrums(const TickState& tick);
    std::array<std::uint8_t, kVoices> VoiceChannels(const TickState& tick, double seconds);
    void ComposeVoice(RegisterFrame& frame, std::size_t voice, std::uint8_t channel,
                      const TickState& tick, std::uint8_t& mixer);
    RegisterFrame Compose(const TickState& tick, double seconds);
    void Show(RegisterFrame frame);

    TrackerSong::Player& player_;
    const TrackerSettings& settings_;
    SampleVoices sounds_;
    DrumBank drums_;
    storage::FrameBatch frames_;
    TrackerObserver* observer_;
    bool xm_ = false;                      // the module is an XM file
    VoiceAllotment allotment_;             // who plays what, without CHANNELS
    std::vector<std::uint8_t> toneVoices_; // the chip voices that play tones
    std::vector<std::uint8_t> fixedTones_; // with CHANNELS: converter channel by tone voice
    std::vector<ChannelNote> notes_;       // by tracker channel
    std::vector<SoundingNote> sounding_;   // this tick's notes, their room kept
    engine::DrumTimerMemo drumTimers_;
    // A digidrum started on a tick no frame showed waits for the next frame.
    bool drumPending_ = false;
    std::uint8_t drumSlot_ = 0;
    std::int32_t drumControl_ = 0; // timer control value of the last digidrum start
    std::int32_t drumCount_ = 0;   // its timer count
};

void Replay::ReportRow(const TickState& tick) {
    if (observer_ != nullptr) {
        observer_->RowPlayed(tick.place);
    }
    for (std::size_t t = 0; t < tick.channels.size(); ++t) {
        const TrackerEvent& e = tick.channels[t].event;
        if (SetsPanning(e, xm_)) {
            Lose(TrackerLossKind::Panning, tick, t, 0);
        }
        if (SetsSampleOffset(e)) {
            Lose(TrackerLossKind::SampleOffset, tick, t, 0);
        }
    }
}

// A channel sounds when a sample plays at some pitch and volume, and makes a sound.
bool Replay::Sounds(const ChannelTick& ch) {
    return ch.sample >= 0 && ch.volume > 0 && ch.period > 0 &&
           sounds_.Of(static_cast<std::size_t>(ch.sample)).kind != SampleVoice::Kind::Silent;
}

// Whether the note starting on `channel` is a drum hit.
bool Replay::IsDrumHit(std::size_t channel, const ChannelTick& ch, const TickState& tick) {
    if (!settings_.useDigidrums) {
        return false;
    }
    if (settings_.channels) {
        return TrackerChannel(settings_.drumChannel.value_or(kDefaultDrumChannel), tick) == channel;
    }
    if (settings_.drumChannel) {
        return *settings_.drumChannel == channel;
    }
    // Found by itself: a short sample without a loop.
    const SampleWave wave = player_.Wave(static_cast<std::size_t>(ch.sample));
    const double rate = player_.PlaybackRate(ch.period);
    return wave.loopEnd <= wave.loopStart && !wave.pcm.empty() && rate > 0 &&
           static_cast<double>(wave.pcm.size()) / rate < kDrumHitSeconds;
}

// Numbers each channel's notes: a new note where a cell starts one, where
// the sample changes, or where the channel sounds again after a silence.
void Replay::FollowNotes(const TickState& tick) {
    notes_.resize(tick.channels.size());
    for (std::size_t t = 0; t < tick.channels.size(); ++t) {
        const ChannelTick& ch = tick.channels[t];
        ChannelNote& n = notes_[t];
        const bool sounds = Sounds(ch);
        const bool starts = NoteStartTick(ch.event) == tick.tick;
        if ((starts || ch.sample != n.sample || !n.sounded) && sounds) {
            ++n.note;
            n.drum = IsDrumHit(t, ch, tick);
            n.unvoiced = false;
            n.toldSound = false;
        }
        n.sounded = sounds;
        n.sample = ch.sample;
    }
}

// The drum hits that start on this tick: the loudest starts its digidrum.
void Replay::StartDrums(const TickState& tick) {
    std::size_t loudest = tick.channels.size();
    for (std::size_t t = 0; t < tick.channels.size(); ++t) {
        const ChannelTick& ch = tick.channels[t];
        if (!notes_[t].drum || NoteStartTick(ch.event) != tick.tick || !notes_[t].sounded) {
            continue;
        }
        if (loudest == tick.channels.size() || ch.volume > tick.channels[loudest].volume) {
            if (loudest < tick.channels.size()) {
                Lose(TrackerLossKind::DrumOverlap, tick, loudest, 0);
            }
            loudest = t;
        } else {
            Lose(TrackerLossKind::DrumOverlap, tick, t, 0);
        }
    }
    if (loudest == tick.channels.size()) {
        return;
    }
    const ChannelTick& ch = tick.channels[loudest];
    const DrumBank::Taken taken = drums_.SlotFor(static_cast<std::size_t>(ch.sample));
    if (taken.slot == 0) {
        Lose(TrackerLossKind::DrumBeyondSlots, tick, loudest, ch.instrument + 1);
        return;
    }
    if (taken.cut) {
        Lose(TrackerLossKind::DrumCut, tick, loudest, ch.instrument + 1);
    }
    const auto wanted = static_cast<std::int32_t>(std::lround(player_.PlaybackRate(ch.period)));
    drumTimers_.Find(wanted, drumControl_, drumCount_);
    drumSlot_ = taken.slot;
    drumPending_ = true;
}

// The tracker channel each tone voice plays on this tick.
std::array<std::uint8_t, kVoices> Replay::VoiceChannels(const TickState& tick, double seconds) {
    std::array<std::uint8_t, kVoices> channels;
    channels.fill(kNoChannel);
    if (settings_.channels) {
        for (std::size_t k = 0; k < fixedTones_.size() && k < toneVoices_.size(); ++k) {
            channels[toneVoices_[k]] = TrackerChannel(fixedTones_[k], tick);
        }
        return channels;
    }
    std::vector<SoundingNote>& sounding = sounding_;
    sounding.clear();
    for (std::size_t t = 0; t < tick.channels.size(); ++t) {
        const ChannelTick& ch = tick.channels[t];
        if (notes_[t].sounded && !notes_[t].drum) {
            sounding.push_back(SoundingNote{static_cast<std::uint16_t>(t), notes_[t].note,
                                            ch.volume, NoteStartTick(ch.event) == tick.tick});
        }
    }
    const std::vector<int>& owners = allotment_.Allot(sounding);
    for (std::size_t k = 0; k < owners.size(); ++k) {
        if (owners[k] != VoiceAllotment::kFree) {
            channels[toneVoices_[k]] = static_cast<std::uint8_t>(owners[k]);
        }
    }
    for (const SoundingNote& lost : allotment_.Unvoiced()) {
        ChannelNote& n = notes_[lost.channel];
        Lose(TrackerLossKind::NoVoice, tick, lost.channel, 0, seconds, !n.unvoiced);
        n.unvoiced = true;
    }
    return channels;
}

void Replay::ComposeVoice(RegisterFrame& frame, std::size_t voice, std::uint8_t channel,
                          const TickState& tick, std::uint8_t& mixer) {
    const ChannelTick& ch = tick.channels[channel];
    if (!notes_[channel].sounded) {
        return;
    }
    const SampleVoice& sound = sounds_.Of(static_cast<std::size_t>(ch.sample));
    const double rate = player_.PlaybackRate(ch.period);
    // Octave moves and noise are told once a note.
    bool& told = notes_[channel].toldSound;
    if (sound.kind == SampleVoice::Kind::Tone) {
        const ChipTone tone = ToneOf(rate / sound.cycle);
        if (tone.period == 0) {
            return; // no pitch the chip can play: the voice stays silent
        }
        if (tone.octaves != 0 && !told) {
            Lose(TrackerLossKind::OctaveMoved, tick, channel, tone.octaves);
            told = true;
        }
        frame[2 * voice] = static_cast<std::uint8_t>(tone.period & 0xFF);
        frame[2 * voice + 1] = static_cast<std::uint8_t>(tone.period >> 8);
        mixer = static_cast<std::uint8_t>(mixer & ~(1u << voice));
    } else {
        if (!told) {
            Lose(TrackerLossKind::NoiseSample, tick, channel, ch.instrument + 1);
            told = true;
        }
        frame[kNoiseRegister] = NoiseOf(rate);
        mixer = static_cast<std::uint8_t>(mixer & ~(1u << (voice + kVoices)));
    }
    frame[kFirstVolumeRegister + voice] = ChipVolumeOf(ch.volume);
}

RegisterFrame Replay::Compose(const TickState& tick, double seconds) {
    RegisterFrame frame{};
    std::uint8_t mixer = kAllOff;
    const std::array<std::uint8_t, kVoices> channels = VoiceChannels(tick, seconds);
    for (std::size_t voice = 0; voice < kVoices; ++voice) {
        if (channels[voice] != kNoChannel) {
            ComposeVoice(frame, voice, channels[voice], tick, mixer);
        }
    }
    frame[kMixerRegister] = mixer;
    frame[kEnvelopeShapeRegister] = kNoEnvelopeShape;
    return frame;
}

// One frame into the FrameStore; the first after a digidrum started carries it.
void Replay::Show(RegisterFrame frame) {
    if (drumPending_) {
        const std::uint8_t voice = settings_.ymDrumChannel;
        frame[kDrumVoiceRegister] =
            static_cast<std::uint8_t>(frame[kDrumVoiceRegister] | (voice + 1) << 4);
        frame[kFirstVolumeRegister + voice] = static_cast<std::uint8_t>((drumSlot_ - 1) & 31);
        frame[kFirstVolumeRegister] =
            static_cast<std::uint8_t>(frame[kFirstVolumeRegister] + (drumControl_ & 0xFF) * 32);
        frame[kDrumCountRegister] = static_cast<std::uint8_t>(drumCount_ & 0xFF);
        drumPending_ = false;
    }
    frames_.Add(frame);
}

TrackerResult Replay::Run() {
    TrackerResult result;
    const double framesPerSecond = settings_.frameRate;
    // Frame start of each place's first tick 0, by position and row.
    std::unordered_map<std::uint32_t, double> firstPlayed;
    double tickStart = 0;       // where the tick begins, in frames
    std::int64_t nextFrame = 0; // the next frame to show
    TickState tick;
    while (player_.Next(tick)) {
        const std::uint32_t place = std::uint32_t{tick.place.position} << 16 | tick.place.row;
        if (tick.looped) {
            const auto first = firstPlayed.find(place);
            const double loopStart = first != firstPlayed.end() ? first->second : 0;
            result.replay.loopFrame = static_cast<std::uint32_t>(std::ceil(loopStart - kEdge));
            result.replay.restartReached = true;
            break;
        }
        if (tick.tick == 0) {
            if (xm_ && StopsTheSong(tick)) {
                break; // the song ends where the row would begin: the file loops to frame 0
            }
            firstPlayed.try_emplace(place, tickStart);
            ReportRow(tick);
        }
        const double seconds = tick.bpm > 0 ? 2.5 / tick.bpm : 0;
        const double tickEnd = tickStart + framesPerSecond * seconds;
        FollowNotes(tick);
        if (settings_.useDigidrums) {
            StartDrums(tick);
        }
        const RegisterFrame frame = Compose(tick, seconds);
        if (static_cast<double>(nextFrame) >= tickEnd - kEdge) {
            Lose(TrackerLossKind::ShortTick, tick, 0, 0);
        }
        for (; static_cast<double>(nextFrame) < tickEnd - kEdge; ++nextFrame) {
            if (nextFrame < kMaxFrames) {
                Show(frame);
            }
        }
        tickStart = tickEnd;
        if (nextFrame >= kMaxCountedFrames) {
            break;
        }
    }
    frames_.Store();
    result.replay.frameCount =
        static_cast<std::int32_t>(std::min<std::int64_t>(nextFrame, INT32_MAX));
    result.replay.storedFrames =
        static_cast<std::int32_t>(std::min<std::int64_t>(nextFrame, kMaxFrames));
    result.replay.frameRate = settings_.frameRate;
    result.drums = drums_.Slots();
    return result;
}

} // namespace

TrackerResult ReplaySong(TrackerSong& song, const TrackerSettings& settings,
                         storage::FrameStore& frames, storage::SampleStore& samples,
                         TrackerObserver* observer) {
    Replay replay(song.Library(), settings, frames, samples, observer);
    return replay.Run();
}

} // namespace kovax::tracker
