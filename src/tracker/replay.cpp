// The tracker replay: the library plays the song a tick at a time, and every
// frame of the YM file shows the tick that sounds at its time. Tones, noise
// and volumes come from each converter channel's final state; digidrums start
// at the sample's own rate.
#include "engine/drum_timer.h"
#include "tracker/chip_voice.h"
#include "tracker/tracker.h"
#include "tracker/xmp_player.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kovax::tracker {

namespace {

// Times are counted in frames; a frame this close to a tick's start counts as
// inside it, so that rounding never moves a frame that lies on an edge.
constexpr double kEdge = 1e-6;

// The library's effect codes this replay reads.
constexpr std::uint8_t kFxTonePorta = 0x03;
constexpr std::uint8_t kFxTonePortaVolumeSlide = 0x05;
constexpr std::uint8_t kFxSetPanning = 0x08;
constexpr std::uint8_t kFxSampleOffset = 0x09;
constexpr std::uint8_t kFxExtended = 0x0E;
constexpr std::uint8_t kFxSetSpeed = 0x0F;
constexpr std::uint8_t kFxPanningSlide = 0x19;
constexpr std::uint8_t kFxItPanningSlide = 0x89;
constexpr std::uint8_t kFxPanbrello = 0x8A;
constexpr std::uint8_t kFxHighOffset = 0x8C;
constexpr std::uint8_t kFxSurround = 0x8D;
constexpr std::uint8_t kFxColumnPanningSlide = 0xB5;
constexpr std::uint8_t kExSetPanning = 0x8; // E8x
constexpr std::uint8_t kExNoteDelay = 0xD;  // EDx

// Event notes: 1 to this are keys; above it key-off, cut and fade.
constexpr std::uint8_t kLastKey = 0x80;

// The mixer register's bits: tone off for voice v at bit v, noise off at bit v + 3.
constexpr std::uint8_t kAllOff = 0x3F;
constexpr std::size_t kVoices = 3;
constexpr std::size_t kMixerRegister = 7;
constexpr std::size_t kNoiseRegister = 6;
constexpr std::size_t kFirstVolumeRegister = 8;
constexpr std::size_t kEnvelopeShapeRegister = 13;
constexpr std::uint8_t kNoEnvelopeShape = 0xFF;
constexpr std::size_t kDrumVoiceRegister = 3; // bits 4-5: the digidrum's voice + 1
constexpr std::size_t kDrumCountRegister = 15;

bool HasEffect(const TrackerEvent& e, std::uint8_t code) {
    return e.effect == code || e.effect2 == code;
}

bool HasExtended(const TrackerEvent& e, std::uint8_t sub) {
    return (e.effect == kFxExtended && e.param >> 4 == sub) ||
           (e.effect2 == kFxExtended && e.param2 >> 4 == sub);
}

// Panning, in whichever form the format has it. In an XM file effect P (the
// library's panning slide) is the default mode's timer-synth prescaler, a
// chip command: it is reported as one, with the other chip commands.
bool SetsPanning(const TrackerEvent& e, bool xm) {
    for (const std::uint8_t code : {kFxSetPanning, kFxPanningSlide, kFxItPanningSlide, kFxPanbrello,
                                    kFxSurround, kFxColumnPanningSlide}) {
        if (e.effect == code && !(xm && code == kFxPanningSlide)) {
            return true;
        }
        if (e.effect2 == code) {
            return true;
        }
    }
    return HasExtended(e, kExSetPanning);
}

// FastTracker II stops the song at a row holding F00.
bool StopsTheSong(const TickState& tick) {
    return std::any_of(tick.channels.begin(), tick.channels.end(), [](const ChannelTick& c) {
        return c.event.effect == kFxSetSpeed && c.event.param == 0;
    });
}

// The tick on which the cell's note starts its sample: 0, or a note delay's;
// -1 when the cell starts none (no note, or tone portamento glides to it).
int NoteStartTick(const TrackerEvent& e) {
    if (e.note == 0 || e.note > kLastKey || HasEffect(e, kFxTonePorta) ||
        HasEffect(e, kFxTonePortaVolumeSlide)) {
        return -1;
    }
    if (e.effect == kFxExtended && e.param >> 4 == kExNoteDelay) {
        return e.param & 0x0F;
    }
    return 0;
}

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

// The digidrum slots, given to samples in order of first use.
class DrumBank {
public:
    DrumBank(const TrackerSong::Player& player, storage::SampleStore& store)
        : player_(player), store_(store), slotOf_(player.SampleCount(), 0) {}

    // The slot of `sample`, filled on its first use; 0 when none is left.
    // `lost` hears a sample that found no slot or was cut.
    template <class Lost>
    std::uint8_t SlotFor(std::size_t sample, Lost&& lost) {
        std::int16_t& slot = slotOf_[sample];
        if (slot != 0) {
            return slot > 0 ? static_cast<std::uint8_t>(slot) : 0;
        }
        if (drums_.nextFreeSlot > kMaxSlots) {
            slot = -1;
            lost(TrackerLossKind::DrumBeyondSlots);
            return 0;
        }
        const SampleWave wave = player_.Wave(sample);
        std::vector<std::uint8_t> bytes(wave.pcm.size());
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            // The high byte, two's complement, as the module reader keeps a digidrum.
            bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(wave.pcm[k]) >> 8);
        }
        const std::uint32_t room = store_.size > offset_ ? store_.size - offset_ : 0;
        const std::size_t kept =
            std::min({bytes.size(), static_cast<std::size_t>(kMaxSampleBytes), std::size_t{room}});
        if (kept < bytes.size()) {
            lost(TrackerLossKind::DrumCut);
        }
        storage::StoreSample(store_, offset_, std::span(bytes).first(kept));
        const std::uint16_t number = drums_.nextFreeSlot++;
        SampleSlot& filled = drums_.slots[number];
        filled.length = static_cast<std::int32_t>(kept);
        filled.volume = 64;
        filled.storeOffset = static_cast<std::int32_t>(offset_);
        offset_ += static_cast<std::uint32_t>(kept);
        slot = static_cast<std::int16_t>(number);
        return static_cast<std::uint8_t>(number);
    }

    const DigidrumSlots& Slots() const { return drums_; }

private:
    const TrackerSong::Player& player_;
    storage::SampleStore& store_;
    std::vector<std::int16_t> slotOf_; // by sample: 0 not yet used, -1 refused
    DigidrumSlots drums_;
    std::uint32_t offset_ = 0; // where the next slot's bytes go
};

// Frames on their way to the FrameStore, a few hundred at a time.
class FrameBatch {
public:
    explicit FrameBatch(storage::FrameStore& store) : store_(store) {}
    void Add(const RegisterFrame& frame) {
        std::copy(frame.begin(), frame.end(), bytes_.begin() + held_ * storage::kFrameBytes);
        if (++held_ == kFrames) {
            Store();
        }
    }
    void Store() {
        storage::StoreFrameBytes(store_, first_,
                                 std::span(bytes_).first(held_ * storage::kFrameBytes));
        first_ += static_cast<std::int32_t>(held_);
        held_ = 0;
    }

private:
    static constexpr std::size_t kFrames = 256;
    storage::FrameStore& store_;
    std::array<std::uint8_t, kFrames * storage::kFrameBytes> bytes_{};
    std::size_t held_ = 0;
    std::int32_t first_ = 0;
};

// Everything one replay carries from tick to tick.
class Replay {
public:
    Replay(TrackerSong::Player& player, const TrackerSettings& settings,
           storage::FrameStore& frames, storage::SampleStore& samples, TrackerObserver* observer)
        : player_(player), settings_(settings), voices_(player), drums_(player, samples),
          frames_(frames), observer_(observer), xm_(player.IsXm()) {
        // The tone voices A to C are the converter channels other than the digidrum one.
        for (std::uint8_t c = 0; c < kConvertedChannels && toneChannels_.size() < kVoices; ++c) {
            if (c != settings.xmDrumChannel) {
                toneChannels_.push_back(c);
            }
        }
    }

    TrackerResult Run();

private:
    // The tracker channel a converter channel plays, or -1.
    int TrackerChannel(std::size_t converter, const TickState& tick) const {
        const std::int16_t t = settings_.channels.trackerChannel[converter];
        return t != ChannelChoice::kNone && static_cast<std::size_t>(t) < tick.channels.size() ? t
                                                                                               : -1;
    }
    void Lose(TrackerLossKind kind, const TickState& tick, int channel, std::int32_t detail) {
        if (observer_ != nullptr) {
            observer_->Lost(
                TrackerLoss{kind, tick.place, static_cast<std::uint16_t>(channel), detail});
        }
    }
    void ReportRow(const TickState& tick);
    void ComposeVoice(RegisterFrame& frame, std::size_t voice, const TickState& tick,
                      std::uint8_t& mixer);
    void StartDrum(const TickState& tick);
    RegisterFrame Compose(const TickState& tick);

    TrackerSong::Player& player_;
    const TrackerSettings& settings_;
    SampleVoices voices_;
    DrumBank drums_;
    FrameBatch frames_;
    TrackerObserver* observer_;
    std::vector<std::uint8_t> toneChannels_; // converter channel of voice A, B, C
    bool xm_ = false;                        // the module is an XM file
    engine::DrumTimerMemo drumTimers_;
    // A digidrum started on a tick no frame showed waits for the next frame.
    bool drumPending_ = false;
    std::uint8_t drumSlot_ = 0;
    std::int32_t drumControl_ = 0; // timer control value of the last digidrum start
    std::int32_t drumCount_ = 0;   // its timer count
};

void Replay::ReportRow(const TickState& tick) {
    for (std::size_t t = 0; t < tick.channels.size(); ++t) {
        const TrackerEvent& e = tick.channels[t].event;
        const int channel = static_cast<int>(t);
        if (SetsPanning(e, xm_)) {
            Lose(TrackerLossKind::Panning, tick, channel, 0);
        }
        if (HasEffect(e, kFxSampleOffset) || HasEffect(e, kFxHighOffset)) {
            Lose(TrackerLossKind::SampleOffset, tick, channel, 0);
        }
    }
}

void Replay::ComposeVoice(RegisterFrame& frame, std::size_t voice, const TickState& tick,
                          std::uint8_t& mixer) {
    const int t = TrackerChannel(toneChannels_[voice], tick);
    if (t < 0) {
        return;
    }
    const ChannelTick& ch = tick.channels[static_cast<std::size_t>(t)];
    if (ch.sample < 0 || ch.volume == 0 || !(ch.period > 0)) {
        return;
    }
    const SampleVoice& sound = voices_.Of(static_cast<std::size_t>(ch.sample));
    const double rate = player_.PlaybackRate(ch.period);
    if (sound.kind == SampleVoice::Kind::Tone) {
        const ChipTone tone = ToneOf(rate / sound.cycle);
        if (tone.octaves != 0 && tick.tick == 0) {
            Lose(TrackerLossKind::OctaveMoved, tick, t, tone.octaves);
        }
        frame[2 * voice] = static_cast<std::uint8_t>(tone.period & 0xFF);
        frame[2 * voice + 1] = static_cast<std::uint8_t>(tone.period >> 8);
        mixer = static_cast<std::uint8_t>(mixer & ~(1u << voice));
    } else if (sound.kind == SampleVoice::Kind::Noise) {
        if (tick.tick == 0) {
            Lose(TrackerLossKind::NoiseSample, tick, t, ch.sample + 1);
        }
        frame[kNoiseRegister] = NoiseOf(rate);
        mixer = static_cast<std::uint8_t>(mixer & ~(1u << (voice + kVoices)));
    } else {
        return;
    }
    frame[kFirstVolumeRegister + voice] = ChipVolumeOf(ch.volume);
}

void Replay::StartDrum(const TickState& tick) {
    const int t = TrackerChannel(settings_.xmDrumChannel, tick);
    if (t < 0) {
        return;
    }
    const ChannelTick& ch = tick.channels[static_cast<std::size_t>(t)];
    if (NoteStartTick(ch.event) != tick.tick || ch.sample < 0 || !(ch.period > 0)) {
        return;
    }
    const std::uint8_t slot =
        drums_.SlotFor(static_cast<std::size_t>(ch.sample),
                       [&](TrackerLossKind kind) { Lose(kind, tick, t, ch.sample + 1); });
    if (slot == 0) {
        return;
    }
    const auto wanted = static_cast<std::int32_t>(std::lround(player_.PlaybackRate(ch.period)));
    drumTimers_.Find(wanted, drumControl_, drumCount_);
    drumSlot_ = slot;
    drumPending_ = true;
}

RegisterFrame Replay::Compose(const TickState& tick) {
    RegisterFrame frame{};
    std::uint8_t mixer = kAllOff;
    for (std::size_t voice = 0; voice < toneChannels_.size(); ++voice) {
        ComposeVoice(frame, voice, tick, mixer);
    }
    frame[kMixerRegister] = mixer;
    frame[kEnvelopeShapeRegister] = kNoEnvelopeShape;
    return frame;
}

TrackerResult Replay::Run() {
    TrackerResult result;
    const double framesPerSecond = settings_.frameRate;
    // Frame start of each place's first tick 0, by position and row.
    std::unordered_map<std::uint32_t, double> firstPlayed;
    double tickStart = 0;       // where the tick begins, in frames
    std::int64_t nextFrame = 0; // the next frame to show
    while (std::optional<TickState> tick = player_.Next()) {
        const std::uint32_t place = std::uint32_t{tick->place.position} << 16 | tick->place.row;
        if (tick->looped) {
            const auto first = firstPlayed.find(place);
            const double loopStart = first != firstPlayed.end() ? first->second : 0;
            result.replay.loopFrame = static_cast<std::uint32_t>(std::ceil(loopStart - kEdge));
            result.replay.restartReached = true;
            break;
        }
        if (tick->tick == 0) {
            if (xm_ && StopsTheSong(*tick)) {
                break; // the song ends where the row would begin: the file loops to frame 0
            }
            firstPlayed.try_emplace(place, tickStart);
            ReportRow(*tick);
        }
        if (settings_.useDigidrums) {
            StartDrum(*tick);
        }
        const double length = tick->bpm > 0 ? framesPerSecond * 2.5 / tick->bpm : 0;
        const double tickEnd = tickStart + length;
        if (static_cast<double>(nextFrame) >= tickEnd - kEdge) {
            Lose(TrackerLossKind::ShortTick, *tick, 0, 0);
        }
        RegisterFrame frame = Compose(*tick);
        for (; static_cast<double>(nextFrame) < tickEnd - kEdge; ++nextFrame) {
            if (nextFrame >= kMaxFrames) {
                continue; // counted, not kept
            }
            RegisterFrame shown = frame;
            if (drumPending_) {
                const std::uint8_t voice = settings_.ymDrumChannel;
                shown[kDrumVoiceRegister] =
                    static_cast<std::uint8_t>(shown[kDrumVoiceRegister] | (voice + 1) << 4);
                shown[kFirstVolumeRegister + voice] =
                    static_cast<std::uint8_t>((drumSlot_ - 1) & 31);
                shown[kFirstVolumeRegister] = static_cast<std::uint8_t>(
                    shown[kFirstVolumeRegister] + (drumControl_ & 0xFF) * 32);
                shown[kDrumCountRegister] = static_cast<std::uint8_t>(drumCount_ & 0xFF);
                drumPending_ = false;
            }
            frames_.Add(shown);
        }
        tickStart = tickEnd;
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
