// The module behind libxmp: loaded from bytes in memory, its samples read
// once, its player stepped a tick at a time with every channel muted (the
// player keeps each channel's state as it mixes nothing we hear), all of it
// in a process of its own that streams the results through a pipe.
#include "tracker/xmp_player.h"

#include "tracker/module_tags.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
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

// The library's context with its module loaded, in the library's process.
class Library {
public:
    // The module in `bytes`; nullptr when the library reads none there.
    static std::unique_ptr<Library> Load(std::span<const std::uint8_t> bytes) {
        std::unique_ptr<Library> library(new Library());
        // The library takes an XM only under FastTracker II's spelling of the
        // identification text; the XM reader takes it in any letter case, and
        // so does this, on a copy that spells it so.
        std::vector<std::uint8_t> respelled;
        std::span<const std::uint8_t> loaded = bytes;
        if (HasXmIdText(bytes) &&
            !std::equal(kFastTrackerId.begin(), kFastTrackerId.end(), bytes.begin())) {
            respelled.assign(bytes.begin(), bytes.end());
            std::copy(kFastTrackerId.begin(), kFastTrackerId.end(), respelled.begin());
            loaded = respelled;
        }
        if (loaded.empty() || xmp_load_module_from_memory(library->handle_, loaded.data(),
                                                          static_cast<long>(loaded.size())) != 0) {
            return nullptr;
        }
        xmp_module_info info{};
        xmp_get_module_info(library->handle_, &info);
        library->module_ = info.mod;
        library->referenceClock_ =
            kReferencePeriod *
            (IsAmigaModule(bytes, info.mod->type) ? kAmigaReferenceRate : kReferenceRate);
        library->xm_ = HasXmIdText(bytes);
        return library;
    }
    ~Library() {
        if (xmp_get_player(handle_, XMP_PLAYER_STATE) == XMP_STATE_PLAYING) {
            xmp_end_player(handle_);
        }
        if (xmp_get_player(handle_, XMP_PLAYER_STATE) >= XMP_STATE_LOADED) {
            xmp_release_module(handle_);
        }
        xmp_free_context(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    double ReferenceClock() const { return referenceClock_; }
    bool IsXm() const { return xm_; }

    SongFacts Facts() const {
        SongFacts facts;
        facts.name.assign(module_->name, strnlen(module_->name, sizeof module_->name));
        facts.format.assign(module_->type, strnlen(module_->type, sizeof module_->type));
        facts.channelCount =
            static_cast<std::uint16_t>(std::clamp(module_->chn, 0, XMP_MAX_CHANNELS));
        return facts;
    }

    std::vector<TrackerSong::Player::Sample> Samples() const {
        const xmp_module& mod = *module_;
        std::vector<TrackerSong::Player::Sample> samples(
            static_cast<std::size_t>(std::max(mod.smp, 0)));
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const xmp_sample& in = mod.xxs[s];
            TrackerSong::Player::Sample& out = samples[s];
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
        return samples;
    }

    bool Next(TickState& tick) {
        const xmp_module& mod = *module_;
        if (!started_) {
            if (xmp_start_player(handle_, kMixRate, kMixFormat) != 0) {
                return false;
            }
            xmp_set_player(handle_, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
            for (int c = 0; c < mod.chn; ++c) {
                xmp_channel_mute(handle_, c, 1);
            }
            started_ = true;
        }
        if (xmp_play_frame(handle_) != 0) {
            return false;
        }
        xmp_get_frame_info(handle_, &info_);
        tick.place = TrackerPlace{static_cast<std::uint16_t>(info_.pos),
                                  static_cast<std::uint16_t>(info_.pattern),
                                  static_cast<std::uint16_t>(info_.row)};
        tick.tick = static_cast<std::uint16_t>(info_.frame);
        tick.speed = static_cast<std::uint16_t>(info_.speed);
        tick.bpm = static_cast<std::uint16_t>(info_.bpm);
        tick.looped = info_.loop_count > 0;
        const int channels = std::clamp(mod.chn, 0, XMP_MAX_CHANNELS);
        tick.channels.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            const xmp_channel_info& in = info_.channel_info[c];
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

private:
    Library() : handle_(xmp_create_context()) {
        if (handle_ == nullptr) {
            throw std::bad_alloc();
        }
    }

    xmp_context handle_ = nullptr;       // owned
    const xmp_module* module_ = nullptr; // the library's, while loaded
    xmp_frame_info info_{};              // the last tick's state, as the library gives it
    double referenceClock_ = 0;
    bool xm_ = false;
    bool started_ = false;
};

// What the library's process sends before each tick's state, or at the end.
constexpr std::uint8_t kModuleRead = 1; // the facts and samples follow
constexpr std::uint8_t kNoModule = 2;   // the library read no module
constexpr std::uint8_t kTickPlayed = 3; // a tick's state follows
constexpr std::uint8_t kSongEnded = 4;  // the song has stopped

// The write end of the pipe in the library's process, buffered. A write that
// fails means the reader has gone (the run ended, or was cut short): the
// process then ends at once.
class Outlet {
public:
    explicit Outlet(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

    template <typename T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        PutBytes(&value, sizeof value);
    }
    void PutBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            const std::size_t room = std::min(size, kBufferBytes - buffer_.size());
            buffer_.insert(buffer_.end(), bytes, bytes + room);
            bytes += room;
            size -= room;
            if (buffer_.size() == kBufferBytes) {
                Flush();
            }
        }
    }
    void PutText(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        PutBytes(text.data(), text.size());
    }
    void Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                ::_exit(0);
            }
            done += static_cast<std::size_t>(wrote);
        }
        buffer_.clear();
    }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

// The library's process: loads the module and sends what the player reads.
void Serve(std::span<const std::uint8_t> bytes, int fd) {
    Outlet out(fd);
    const std::unique_ptr<Library> library = Library::Load(bytes);
    if (!library) {
        out.Put(kNoModule);
        out.Flush();
        return;
    }
    static_assert(sizeof(TrackerEvent) == 7 && sizeof(TrackerPlace) == 6);
    out.Put(kModuleRead);
    const SongFacts facts = library->Facts();
    out.PutText(facts.name);
    out.PutText(facts.format);
    out.Put(facts.channelCount);
    out.Put(library->IsXm());
    out.Put(library->ReferenceClock());
    const std::vector<TrackerSong::Player::Sample> samples = library->Samples();
    out.Put(static_cast<std::uint32_t>(samples.size()));
    for (const TrackerSong::Player::Sample& sample : samples) {
        out.Put(sample.loopStart);
        out.Put(sample.loopEnd);
        out.Put(sample.bidirectional);
        out.Put(static_cast<std::uint32_t>(sample.values.size()));
        out.PutBytes(sample.values.data(), sample.values.size() * sizeof(std::int16_t));
    }
    TickState tick;
    while (library->Next(tick)) {
        out.Put(kTickPlayed);
        out.Put(tick.place);
        out.Put(tick.tick);
        out.Put(tick.speed);
        out.Put(tick.bpm);
        out.Put(tick.looped);
        out.Put(static_cast<std::uint16_t>(tick.channels.size()));
        for (const ChannelTick& channel : tick.channels) {
            out.Put(channel.sample);
            out.Put(channel.instrument);
            out.Put(channel.period);
            out.Put(channel.volume);
            out.Put(channel.position);
            out.Put(channel.event); // seven bytes, no padding
        }
    }
    out.Put(kSongEnded);
    out.Flush();
}

} // namespace

// The read end of the pipe, buffered.
class TrackerSong::Player::Inlet {
public:
    explicit Inlet(int fd) : fd_(fd), buffer_(kBufferBytes) {}
    ~Inlet() { ::close(fd_); }
    Inlet(const Inlet&) = delete;
    Inlet& operator=(const Inlet&) = delete;

    // False when the pipe ends first.
    bool GetBytes(void* data, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        while (size > 0) {
            if (at_ == end_ && !Fill()) {
                return false;
            }
            const std::size_t part = std::min(size, end_ - at_);
            std::memcpy(bytes, buffer_.data() + at_, part);
            at_ += part;
            bytes += part;
            size -= part;
        }
        return true;
    }
    template <typename T>
    bool Get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return GetBytes(&value, sizeof value);
    }
    bool GetText(std::string& text) {
        std::uint32_t size = 0;
        if (!Get(size) || size > kMaxText) {
            return false;
        }
        text.resize(size);
        return GetBytes(text.data(), size);
    }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::uint32_t kMaxText = 4096;

    bool Fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            at_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

std::unique_ptr<TrackerSong::Player>
TrackerSong::Player::Load(std::span<const std::uint8_t> bytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::bad_alloc();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::bad_alloc();
    }
    if (child == 0) {
        // The library's process: it ends with the program, and only by
        // _exit, so that nothing of the program's own state is undone twice.
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::signal(SIGPIPE, SIG_DFL);
        int code = 0;
        try {
            Serve(bytes, fds[1]);
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    std::unique_ptr<Player> player(new Player(child, std::make_unique<Inlet>(fds[0])));
    if (!player->ReadModule()) {
        return nullptr;
    }
    return player;
}

TrackerSong::Player::Player(int child, std::unique_ptr<Inlet> inlet)
    : child_(child), inlet_(std::move(inlet)) {}

TrackerSong::Player::~Player() {
    inlet_.reset();
    ::kill(child_, SIGKILL);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
}

bool TrackerSong::Player::ReadModule() {
    Inlet& in = *inlet_;
    std::uint8_t kind = 0;
    if (!in.Get(kind) || kind != kModuleRead) {
        return false;
    }
    std::uint32_t sampleCount = 0;
    if (!in.GetText(facts_.name) || !in.GetText(facts_.format) || !in.Get(facts_.channelCount) ||
        !in.Get(xm_) || !in.Get(referenceClock_) || !in.Get(sampleCount)) {
        return false;
    }
    samples_.clear();
    for (std::uint32_t s = 0; s < sampleCount; ++s) {
        Sample sample;
        std::uint32_t values = 0;
        if (!in.Get(sample.loopStart) || !in.Get(sample.loopEnd) || !in.Get(sample.bidirectional) ||
            !in.Get(values)) {
            return false;
        }
        sample.values.resize(values);
        if (!in.GetBytes(sample.values.data(), std::size_t{values} * sizeof(std::int16_t))) {
            return false;
        }
        samples_.push_back(std::move(sample));
    }
    return true;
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
    if (ended_) {
        return false;
    }
    Inlet& in = *inlet_;
    std::uint8_t kind = 0;
    if (!in.Get(kind)) {
        throw LibraryFault();
    }
    if (kind == kSongEnded) {
        ended_ = true;
        return false;
    }
    std::uint16_t channels = 0;
    if (kind != kTickPlayed || !in.Get(tick.place) || !in.Get(tick.tick) || !in.Get(tick.speed) ||
        !in.Get(tick.bpm) || !in.Get(tick.looped) || !in.Get(channels) ||
        channels > XMP_MAX_CHANNELS) {
        throw LibraryFault();
    }
    tick.channels.resize(channels);
    for (ChannelTick& channel : tick.channels) {
        if (!in.Get(channel.sample) || !in.Get(channel.instrument) || !in.Get(channel.period) ||
            !in.Get(channel.volume) || !in.Get(channel.position) || !in.Get(channel.event)) {
            throw LibraryFault();
        }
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
