#include "driver/conversion.h"

#include "engine/engine.h"
#include "xm/xm.h"

#include <algorithm>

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
    Conversion song{config, std::move(*module), {}, {}, {}};
    report::LossFinder finder(song.module, config.replay, song.losses);
    song.replay = engine::ReplaySong(song.module, config.replay, stores.module.patterns,
                                     stores.frames, config.report ? &finder : nullptr);
    if (song.replay.frameCount > song.replay.storedFrames) {
        Line(console, "  *** Song too long: cut to " + std::to_string(kMaxFrames) + " frames.");
    }
    song.header = ym::MakeYmHeader(song.replay, song.module.drums, config.replay.useDigidrums);
    return song;
}

} // namespace

std::optional<Conversion> ConvertInput(platform::ByteCursor input,
                                       std::span<const std::string> switches,
                                       const std::string& archiverPath, RunStores& stores,
                                       platform::Console& console) {
    const std::optional<SongInfo> song = xm::ReadSongHeader(input);
    if (!song) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    const std::optional<RunConfig> config = ResolveRun(switches, *song, archiverPath, console);
    if (!config) {
        return std::nullopt;
    }
    return ConvertModule(input, *song, *config, stores, console);
}

void PrintReport(const Conversion& song, platform::Console& console) {
    const RunConfig& config = song.config;
    if (!config.report) {
        return;
    }
    const report::RunFacts facts{config.writeYm3b, config.replay.useDigidrums,
                                 config.replay.xmDrumChannel, song.header.frameRate,
                                 LeftOutChannels(song.module)};
    song.losses.Print(song.module, song.replay, facts, console);
}

void WriteYmFile(platform::ByteSink& out, const Conversion& song, const RunStores& stores) {
    if (song.config.writeYm3b) {
        ym::WriteYm3b(out, song.header, stores.frames);
    } else {
        ym::WriteYm5(out, song.header, song.module.drums, stores.module.samples, song.config.texts,
                     stores.frames);
    }
}

} // namespace kovax::driver
