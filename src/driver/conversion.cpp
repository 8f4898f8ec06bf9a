#include "driver/conversion.h"

#include "engine/engine.h"
#include "model/effect_numbers.h"
#include "tracker/tracker.h"
#include "xm/xm.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace kovax::driver {

namespace {

void Line(platform::Console& console, const std::string& text) {
    platform::PrintLine(console, text);
}

// The tracker channels no converter channel takes, as "1, 4, 6, 7" or, for
// three and more in a row, "4 to 31".
std::string LeftOutChannels(const Module& module) {
    const auto& chosen = module.channels.trackerChannel;
    std::vector<std::uint16_t> left;
    for (std::uint16_t t = 0; t < module.song.channelCount; ++t) {
        if (std::find(chosen.begin(), chosen.end(), t) == chosen.end()) {
            left.push_back(t);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < left.size();) {
        std::size_t last = i;
        while (last + 1 < left.size() && left[last + 1] == left[last] + 1) {
            ++last;
        }
        if (!list.empty()) {
            list += ", ";
        }
        list += std::to_string(left[i]);
        if (last >= i + 2) {
            list += " to " + std::to_string(left[last]);
            i = last + 1;
        } else {
            ++i;
        }
    }
    return list;
}

// The line of a song cut at the FrameStore, and the header of the replayed song.
void CompleteHeader(Conversion& song, bool useDigidrums, platform::Console& console) {
    if (song.replay.frameCount > song.replay.storedFrames) {
        Line(console, "  *** Song too long: cut to " + std::to_string(kMaxFrames) + " frames.");
    }
    song.header = ym::MakeYmHeader(song.replay, song.drums, useDigidrums);
}

// Reads the module, replays it and completes the header, as `config` says.
std::optional<Conversion> ConvertModule(platform::ByteCursor input, const SongInfo& header,
                                        const RunConfig& config, RunStores& stores,
                                        platform::Console& console) {
    std::optional<Module> module =
        xm::ReadModule(input, header, config.channels, stores.module, console);
    if (!module) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    Line(console, " Converting...");
    Conversion song{config, std::move(*module), {}, {}, {}, {}, {}};
    report::LossFinder finder(song.module, config.replay, song.losses);
    song.replay = engine::ReplaySong(song.module, config.replay, stores.module.patterns,
                                     stores.frames, config.report ? &finder : nullptr);
    song.drums = song.module.drums;
    CompleteHeader(song, config.replay.useDigidrums, console);
    return song;
}

// A cell of a tracker channel from 4 on holds something.
bool CellsBeyondFour(platform::ByteCursor input, const SongInfo& header) {
    bool found = false;
    if (header.channelCount > kConvertedChannels) {
        xm::ForEachCell(input, header,
                        [&](std::uint16_t, std::uint16_t, std::uint16_t channel, const RowCell& c) {
                            found = found || (channel >= kConvertedChannels &&
                                              (c.note != 0 || c.instrument != 0 || c.volume != 0 ||
                                               c.effect != 0 || c.param != 0));
                        });
    }
    return found;
}

// Counts the notes (not key-off) each tracker channel plays, in a replay
// where every channel is left out.
class NoteCounter : public engine::ReplayObserver {
public:
    explicit NoteCounter(std::uint16_t channels) : notes_(channels, 0) {}
    void RowPlayed(const engine::PlayedRow& row) override {
        for (const LeftOutCell& cell : row.leftOut) {
            if (cell.note != 0 && cell.note < kKeyOffNote && cell.trackerChannel < notes_.size()) {
                ++notes_[cell.trackerChannel];
            }
        }
    }
    const std::vector<std::uint32_t>& Notes() const { return notes_; }

private:
    std::vector<std::uint32_t> notes_;
};

// The hint of a refused module: up to four of the channels with the most
// notes on the played path (ties to the lower channel), in tracker order;
// channel 0 when none has a note. nullopt when the module cannot be read
// ("Invalid module." is printed then).
std::optional<std::vector<std::uint16_t>> BusiestChannels(platform::ByteCursor input,
                                                          const SongInfo& header, RunStores& stores,
                                                          platform::Console& console) {
    ChannelChoice none;
    none.trackerChannel.fill(ChannelChoice::kNone);
    std::ostringstream unseen; // the reader's instrument lines belong to a conversion
    platform::Console quiet{&unseen, nullptr};
    const std::optional<Module> module = xm::ReadModule(input, header, none, stores.module, quiet);
    if (!module) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    NoteCounter counter(header.channelCount);
    engine::ReplaySong(*module, engine::ReplaySettings{}, stores.module.patterns, stores.frames,
                       &counter);
    const std::vector<std::uint32_t>& notes = counter.Notes();
    std::vector<std::uint16_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::uint16_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return notes[a] > notes[b]; });
    std::vector<std::uint16_t> busiest;
    for (const std::uint16_t channel : order) {
        if (busiest.size() == kConvertedChannels || notes[channel] == 0) {
            break;
        }
        busiest.push_back(channel);
    }
    if (busiest.empty()) {
        busiest.push_back(0);
    }
    std::sort(busiest.begin(), busiest.end());
    return busiest;
}

// The cells of an XM file that hold one of the chip commands of the default
// mode (P, S, W, Y), which the tracker replay does not read; none for other formats.
std::vector<report::ChipCommandCell> ChipCommandCells(platform::ByteCursor input) {
    std::vector<report::ChipCommandCell> cells;
    const std::optional<SongInfo> song = xm::ReadSongHeader(input);
    if (!song) {
        return cells;
    }
    xm::ForEachCell(
        input, *song,
        [&](std::uint16_t pattern, std::uint16_t row, std::uint16_t channel, const RowCell& cell) {
            using namespace effect;
            if (cell.effect == kTimerSynthPrescaler || cell.effect == kTimerSynthCount ||
                cell.effect == kEnvelopeNote || cell.effect == kChipSwitch) {
                cells.push_back({pattern, row, channel, cell.effect});
            }
        });
    return cells;
}

// The song as its tracker plays it: loaded by the tracker library, whatever
// its format, and replayed by the tracker replay.
std::optional<Conversion> ConvertTracker(platform::ByteCursor input,
                                         std::span<const std::string> switches,
                                         const std::string& archiverPath, RunStores& stores,
                                         platform::Console& console) {
    std::optional<tracker::TrackerSong> loaded = tracker::LoadSong(input.Bytes(input.Size()));
    if (!loaded) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    SongInfo facts;
    facts.moduleName = loaded->Facts().name;
    facts.channelCount = loaded->Facts().channelCount;
    const std::optional<RunConfig> config =
        ResolveRun(switches, facts, true, archiverPath, console);
    if (!config) {
        return std::nullopt;
    }
    Line(console, " Converting...");
    tracker::TrackerSettings settings;
    // A YM3b file always plays at 50 Hz, and has no place for digidrums.
    settings.frameRate = config->writeYm3b ? kYm3bFrameRate : config->frameRate;
    if (config->channelsGiven) {
        settings.channels = config->channels;
    }
    settings.useDigidrums = config->replay.useDigidrums && !config->writeYm3b;
    if (config->drumChannelGiven) {
        settings.drumChannel = config->replay.xmDrumChannel;
    }
    settings.ymDrumChannel = config->replay.ymDrumChannel;
    Conversion song{*config, Module{}, {}, {}, {}, {}, {}};
    report::TrackerLossFinder finder(song.losses, ChipCommandCells(input));
    tracker::TrackerResult played;
    try {
        played = tracker::ReplaySong(*loaded, settings, stores.frames, stores.module.samples,
                                     config->report ? &finder : nullptr);
    } catch (const tracker::LibraryFault&) {
        // The library ended while it played the module: one it cannot play.
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    song.replay = played.replay;
    song.drums = played.drums;
    CompleteHeader(song, settings.useDigidrums, console);
    return song;
}

} // namespace

std::optional<Conversion> ConvertInput(platform::ByteCursor input,
                                       std::span<const std::string> switches,
                                       const std::string& archiverPath, RunStores& stores,
                                       platform::Console& console) {
    std::optional<Conversion> song;
    if (AsksForTracker(switches)) {
        song = ConvertTracker(input, switches, archiverPath, stores, console);
    } else if (const std::optional<SongInfo> header = xm::ReadSongHeader(input)) {
        if (const std::optional<RunConfig> config = ResolveRun(
                switches, *header, CellsBeyondFour(input, *header), archiverPath, console)) {
            song = ConvertModule(input, *header, *config, stores, console);
        } else if (header->channelCount > 0) {
            if (const auto busiest = BusiestChannels(input, *header, stores, console)) {
                PrintChannelHint(*busiest, console);
            }
        }
    } else {
        Line(console, "  *** Invalid module.");
    }
    if (song) {
        song->input = input.Window(0, input.Size()).Bytes(input.Size());
    }
    return song;
}

void PrintReport(const Conversion& song, platform::Console& console) {
    const RunConfig& config = song.config;
    if (!config.report) {
        return;
    }
    const report::RunFacts facts{config.writeYm3b,
                                 config.replay.useDigidrums,
                                 config.replay.xmDrumChannel,
                                 song.header.frameRate,
                                 LeftOutChannels(song.module),
                                 config.trackerMode,
                                 config.replay.logVolume,
                                 config.rateGiven,
                                 config.replay.useAltPitchTable,
                                 song.input};
    song.losses.Print(song.module, song.replay, facts, console);
}

void WriteYmFile(platform::ByteSink& out, const Conversion& song, const RunStores& stores) {
    if (song.config.writeYm3b) {
        ym::WriteYm3b(out, song.header, stores.frames);
    } else {
        ym::WriteYm5(out, song.header, song.drums, stores.module.samples, song.config.texts,
                     stores.frames);
    }
}

} // namespace kovax::driver
