#include "driver/conversion.h"

#include "engine/engine.h"
#include "xm/xm.h"

#include <algorithm>

namespace kovax::driver {

namespace {

constexpr const char* kDefaultComment = "Converted from a mod by KOVAX. Use linear volume!";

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

void RefuseChannelCount(platform::Console& console) {
    Line(console, "  *** Only 4-channel modules, please.");
    Line(console, "  *** Choose up to four channels with -channels, e.g. -channels0,1,2,3.");
}

} // namespace

std::optional<Conversion> ConvertModule(platform::ByteCursor input,
                                        std::span<const std::string> switches,
                                        RunSettings& settings, RunStores& stores,
                                        report::LossReport& losses, platform::Console& console) {
    std::optional<SongInfo> song = xm::ReadSongHeader(input);
    if (!song) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    // Without CHANNELS a module of another channel count is refused before any
    // switch is applied; with it, once the switches have chosen, or failed to.
    if (song->channelCount != kConvertedChannels && !NamesChannels(switches)) {
        RefuseChannelCount(console);
        return std::nullopt;
    }
    if (song->instrumentCount > kMaxInstruments) {
        song->instrumentCount = kMaxInstruments;
    }
    settings.texts = ym::SongTexts{song->moduleName, "", kDefaultComment};
    ApplySwitches(switches, song->channelCount, settings, console);
    if (song->channelCount != kConvertedChannels && !settings.channels) {
        RefuseChannelCount(console);
        return std::nullopt;
    }

    std::optional<Module> module = xm::ReadModule(
        input, *song, settings.channels.value_or(ChannelChoice{}), stores.module, console);
    if (!module) {
        Line(console, "  *** Invalid module.");
        return std::nullopt;
    }
    Line(console, " Converting...");
    const ReplayResult replay =
        engine::ReplaySong(*module, settings.replay, stores.module.patterns, stores.frames,
                           settings.report ? &losses : nullptr);
    if (replay.frameCount > replay.storedFrames) {
        Line(console, "  *** Song too long: cut to 131072 frames.");
    }
    ym::YmHeader header = ym::MakeYmHeader(replay, *module, settings.replay.useDigidrums);
    return Conversion{std::move(*module), replay, header};
}

void PrintReport(const report::LossReport& losses, const Conversion& song,
                 const RunSettings& settings, platform::Console& console) {
    if (!settings.report) {
        return;
    }
    const report::RunFacts facts{settings.writeYm3b, settings.replay.useDigidrums,
                                 settings.replay.xmDrumChannel, song.header.frameRate,
                                 LeftOutChannels(song.module)};
    losses.Print(song.module, song.replay, facts, console);
}

void WriteYmFile(platform::ByteSink& out, const Conversion& song, const RunSettings& settings,
                 const RunStores& stores) {
    if (settings.writeYm3b) {
        ym::WriteYm3b(out, song.header, stores.frames);
    } else {
        ym::WriteYm5(out, song.header, song.module.drums, stores.module.samples, settings.texts,
                     stores.frames);
    }
}

void ReleaseStores(RunStores& stores) {
    storage::ReleaseFrameStore(stores.frames);
    storage::ReleaseModuleStores(stores.module);
}

} // namespace kovax::driver
