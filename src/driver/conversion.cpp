#include "driver/conversion.h"

#include "engine/engine.h"
#include "xm/xm.h"

namespace kovax::driver {

namespace {

constexpr const char* kDefaultComment = "Converted from a mod by KOVAX. Use linear volume!";

void Line(platform::Console& console, const std::string& text) {
    platform::PrintLine(console, text);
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
    if (song->channelCount != kConvertedChannels) {
        Line(console, "  *** Only 4-channel modules, please.");
        return std::nullopt;
    }
    if (song->instrumentCount > kMaxInstruments) {
        song->instrumentCount = kMaxInstruments;
    }
    settings.texts = ym::SongTexts{song->moduleName, "", kDefaultComment};
    ApplySwitches(switches, settings, console);

    std::optional<Module> module = xm::ReadModule(input, *song, stores.module, console);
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
                                 settings.replay.xmDrumChannel, song.header.frameRate};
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
