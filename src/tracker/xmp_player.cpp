// The module behind libxmp: loaded from bytes in memory, its samples read
// once, its player stepped a tick at a time with every channel muted (the
// player keeps each channel's state as it mixes nothing we hear).
#include "tracker/xmp_player.h"

#include "tracker/module_tags.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>
#include <xmp.h>

namespace kovax::tracker {

namespace {

// The player mixes at its lowest rate, in mono, 8 bits, without
// interpolation: nothing of the sound is used, but the mixer is what moves
// each channel's sample position on.
constexpr int kMixRate = XMP_MIN_SRATE;
constexpr int kMixFormat = XMP_FORMAT_MONO | XMP_FORMAT_8BIT;

// The library's periods are Amiga periods: period 428 plays a sample at the
// format's reference rate, 8,363 Hz (the C of an XM, S3M or IT file), or for
// the Amiga's own formats 8,287 Hz, the PAL clock 3,546,895 Hz over 428.
constexpr double kReferencePeriod = 428;
constexpr double kReferenceRate = 8363;
constexpr double kAmigaReferenceRate = 8287;

// The Amiga's module formats, which the library plays at the PAL rate: a
// MOD with an Amiga tracker's tag at 1080 ("M.K.", "FLT4", ...), or a
// 15-sample Soundtracker module, which has none and which the library names
// so. FastTracker's MODs of other channel counts ("6CHN", "16CH") play at the
// reference rate, as that tracker plays them.
bool IsAmigaModule(std::span<const std::uint8_t> bytes, std::string_view type) {
    return type.find("Soundtracker") != std::string_view::npos || type.starts_with("D.O.C") ||
           HasAmigaModTag(bytes);
}

// An XM's identification text as FastTracker II writes it.
constexpr std::string_view kFastTrackerId = "Extended Module: ";

// The library's instrument number of "none".
constexpr int kNoInstrument = 0xFF;

} // namespace

struct TrackerSong::Player::Context {
    xmp_context handle = nullptr; // owned
    Context() : handle(xmp_create_context()) {
        if (handle == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Context() {
        if (xmp_get_player(handle, XMP_PLAYER_STATE) == XMP_STATE_PLAYING) {
            xmp_end_player(handle);
        }
        if (xmp_get_player(handle, XMP_PLAYER_STATE) >= XMP_STATE_LOADED) {
            xmp_release_module(handle);
        }
        xmp_free_context(handle);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The module, once loaded.
    const xmp_module& Module() const { return *module; }

    const xmp_module* module = nullptr; // the library's, while loaded
    xmp_frame_info info{};              // the last tick's state, as the library gives it
};

std::unique_ptr<TrackerSong::Player>
TrackerSong::Player::Load(std::span<const std::uint8_t> bytes) {
    auto context = std::make_unique<Context>();
    // The library takes an XM only under FastTracker II's spelling of the
    // identification text; the XM reader takes it in any letter case, and so
    // does this, on a copy that spells it so.
    std::vector<std::uint8_t> respelled;
    std::span<const std::uint8_t> loaded = bytes;
    if (HasXmIdText(bytes) &&
        !std::equal(kFastTrackerId.begin(), kFastTrackerId.end(), bytes.begin())) {
        respelled.assign(bytes.begin(), bytes.end());
        std::copy(kFastTrackerId.begin(), kFastTrackerId.end(), respelled.begin());
        loaded = respelled;
    }
    if (loaded.empty() || xmp_load_module_from_memory(context->handle, loaded.data(),
                                                      static_cast<long>(loaded.size())) != 0) {
        return nullptr;
    }
    xmp_module_info info{};
    xmp_get_module_info(context->handle, &info);
    context->module = info.mod;
    std::unique_ptr<Player> player(new Player(std::move(context)));
    player->referenceClock_ =
        kReferencePeriod *
        (IsAmigaModule(bytes, info.mod->type) ? kAmigaReferenceRate : kReferenceRate);
    player->xm_ = HasXmIdText(bytes);
    player->ReadSamples();
    return player;
}

TrackerSong::Player::Player(std::unique_ptr<Context> context) : context_(std::move(context)) {}

TrackerSong::Player::~Player() = default;

SongFacts TrackerSong::Player::Facts() const {
    const xmp_module& mod = context_->Module();
    SongFacts facts;
    facts.name.assign(mod.name, strnlen(mod.name, sizeof mod.name));
    facts.format.assign(mod.type, strnlen(mod.type, sizeof mod.type));
    facts.channelCount = static_cast<std::uint16_t>(std::clamp(mod.chn, 0, XMP_MAX_CHANNELS));
    return facts;
}

void TrackerSong::Player::ReadSamples() {
    const xmp_module& mod = context_->Module();
    samples_.resize(static_cast<std::size_t>(std::max(mod.smp, 0)));
    for (std::size_t s = 0; s < samples_.size(); ++s) {
        const xmp_sample& in = mod.xxs[s];
        Sample& out = samples_[s];
        const auto length = static_cast<std::size_t>(std::max(in.len, 0));
        if (in.data != nullptr && (in.flg & XMP_SAMPLE_SYNTH) == 0) {
            out.values.resize(length);
            if ((in.flg & XMP_SAMPLE_16BIT) != 0) {
                std::memcpy(out.values.data(), in.data, length * sizeof(std::int16_t));
            } else {
                for (std::size_t k = 0; k < length; ++k) {
                    // 8-bit values as the top byte of 16: -128..127 times 256.
                    out.values[k] =
                        static_cast<std::int16_t>(static_cast<std::int8_t>(in.data[k]) * 256);
                }
            }
        }
        if ((in.flg & XMP_SAMPLE_LOOP) != 0 && in.lpe > in.lps && in.lps >= 0) {
            out.loopStart = static_cast<std::uint32_t>(in.lps);
            out.loopEnd = static_cast<std::uint32_t>(
                std::min<std::size_t>(static_cast<std::size_t>(in.lpe), out.values.size()));
            out.bidirectional = (in.flg & XMP_SAMPLE_LOOP_BIDIR) != 0;
            if (out.loopEnd <= out.loopStart) {
                out.loopStart = out.loopEnd = 0;
            }
        }
    }
}

SampleWave TrackerSong::Player::Wave(std::size_t sample) const {
    const Sample& s = samples_[sample];
    SampleWave wave;
    wave.pcm = s.values;
    wave.loopStart = s.loopStart;
    wave.loopEnd = s.loopEnd;
    wave.bidirectional = s.bidirectional;
    return wave;
}

double TrackerSong::Player::PlaybackRate(double period) const {
    return period > 0 ? referenceClock_ / period : 0;
}

bool TrackerSong::Player::Next(TickState& tick) {
    xmp_context handle = context_->handle;
    const xmp_module& mod = context_->Module();
    if (!started_) {
        if (xmp_start_player(handle, kMixRate, kMixFormat) != 0) {
            return false;
        }
        xmp_set_player(handle, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        for (int c = 0; c < mod.chn; ++c) {
            xmp_channel_mute(handle, c, 1);
        }
        started_ = true;
    }
    if (xmp_play_frame(handle) != 0) {
        return false;
    }
    xmp_frame_info& info = context_->info;
    xmp_get_frame_info(handle, &info);
    tick.place =
        TrackerPlace{static_cast<std::uint16_t>(info.pos), static_cast<std::uint16_t>(info.pattern),
                     static_cast<std::uint16_t>(info.row)};
    tick.tick = static_cast<std::uint16_t>(info.frame);
    tick.speed = static_cast<std::uint16_t>(info.speed);
    tick.bpm = static_cast<std::uint16_t>(info.bpm);
    tick.looped = info.loop_count > 0;
    const int channels = std::clamp(mod.chn, 0, XMP_MAX_CHANNELS);
    tick.channels.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const xmp_channel_info& in = info.channel_info[c];
        ChannelTick& out = tick.channels[static_cast<std::size_t>(c)];
        out = ChannelTick{};
        // The sample of the note: through the instrument's key map, as the
        // player chose it (the info's own sample number has 8 bits only).
        if (in.instrument != kNoInstrument && in.instrument < mod.ins) {
            out.instrument = in.instrument;
            const xmp_instrument& instrument = mod.xxi[in.instrument];
            const int key = std::min<int>(in.note, XMP_MAX_KEYS - 1);
            const int sub = instrument.map[key].ins;
            if (sub >= 0 && sub < instrument.nsm && instrument.sub[sub].sid < mod.smp) {
                out.sample = static_cast<std::int16_t>(instrument.sub[sub].sid);
            }
        }
        out.period = in.period / 4096.0;
        out.volume = std::min<std::uint8_t>(in.volume, 64);
        out.position = in.position;
        out.event = TrackerEvent{in.event.note, in.event.ins, in.event.vol, in.event.fxt,
                                 in.event.fxp,  in.event.f2t, in.event.f2p};
    }
    return true;
}

TrackerSong::TrackerSong(std::unique_ptr<Player> player)
    : player_(std::move(player)), facts_(player_->Facts()) {}
TrackerSong::TrackerSong(TrackerSong&&) noexcept = default;
TrackerSong& TrackerSong::operator=(TrackerSong&&) noexcept = default;
TrackerSong::~TrackerSong() = default;

std::optional<TrackerSong> LoadSong(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<TrackerSong::Player> player = TrackerSong::Player::Load(bytes);
    if (!player) {
        return std::nullopt;
    }
    return TrackerSong(std::move(player));
}

} // namespace kovax::tracker
