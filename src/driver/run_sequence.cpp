// The run sequence: banner, surroundings, input checks, switches, reading,
// replay, header, writing, packing and clean-up, with every console text.
#include "driver/driver.h"
#include "driver/run.h"

namespace kovax::driver {

namespace {

constexpr const char* kBanner = "KOVAX v1.20";
constexpr const char* kDefaultComment = "Converted from a mod by KOVAX. Use linear volume!";

void Line(Run& run, const std::string& text) {
    platform::PrintLine(run.console, text);
}

// Frees the FrameStore, then the pattern and sample blocks.
void CleanUp(Run& run) {
    storage::XmsFree(run, run.stores.frameStore);
    run.stores.frameStore = 0;
    storage::ReleaseModuleStores(run);
}

// Frame count, digidrum count, frame rate and loop frame into the header.
void CompleteHeader(Run& run) {
    engine::WalkerState& w = run.engine.walker;
    std::int32_t frames = w.frameCounter;
    if (frames > static_cast<std::int32_t>(storage::kFrameStoreFrames)) {
        Line(run, "  *** Song too long: cut to 131072 frames.");
        frames = static_cast<std::int32_t>(storage::kFrameStoreFrames);
    }
    ym::YmHeader& header = run.ymHeader;
    header.frameCount = ym::SwapBytes32(static_cast<std::uint32_t>(frames));
    const auto slots = static_cast<std::uint16_t>(run.module.nextFreeSlot - 1);
    header.drumCount = ym::SwapBytes16(run.settings.useDigidrums ? slots : 0);
    // BPM x 2 / 5 in unsigned 16-bit arithmetic: 125 BPM gives 50 frames per second.
    const auto doubled = static_cast<std::uint16_t>(run.module.song.bpm * 2);
    header.frameRate = ym::SwapBytes16(static_cast<std::uint16_t>(doubled / 5));
    // A restart position whose positions produced no frames would send a player
    // past the last frame.
    if (ym::SwapBytes32(header.loopFrame) >= static_cast<std::uint32_t>(frames)) {
        header.loopFrame = ym::SwapBytes32(0);
    }
    run.writerFrames = frames;
}

void WriteYmFile(Run& run, const std::string& name) {
    if (run.settings.writeYm3b) {
        ym::WriteYm3bFile(run, name);
    } else {
        ym::WriteYm5Head(run, name);
        ym::AppendYm5Registers(run, name);
    }
}

} // namespace

void ConvertSong(Run& run) {
    RunSettings& settings = run.settings;
    ym::SetYmHeaderDefaults(run.ymHeader);
    ym::LocateArchiver(run);

    Line(run, kBanner);
    if (run.args.size() < 2) {
        PrintUsage(run);
        return;
    }
    Line(run, "Enter no parameters for help screen.");
    if (!storage::XmsDetect(run)) {
        Line(run, "  *** No XMS driver found.");
        return;
    }
    if (!storage::AllocateModuleStores(run)) {
        return;
    }
    settings.xmDrumChannel = 3;
    run.stores.frameStore = storage::XmsAllocate(run, storage::kFrameStoreKb);
    if (run.stores.frameStore == 0) {
        storage::ReportXmsError(run, storage::XmsLastError(run));
        CleanUp(run);
        return;
    }
    settings.inputName = run.args[0];
    if (!platform::FileExists(settings.inputName)) {
        Line(run, "  *** File not found.");
        CleanUp(run);
        return;
    }
    if (!settings.packOutput) {
        Line(run,
             "  *** LHA.EXE not found. Set PATH-environment variable. (Saving unpacked file!)");
    }
    if (!xm::ReadXmHeader(run, settings.inputName)) {
        Line(run, "  *** Invalid module.");
        CleanUp(run);
        return;
    }
    xm::SongInfo& song = run.module.song;
    if (song.channelCount != 4) {
        Line(run, "  *** Only 4-channel modules, please.");
        CleanUp(run);
        return;
    }
    if (song.instrumentCount > xm::kMaxInstruments) {
        song.instrumentCount = xm::kMaxInstruments;
    }
    settings.songAuthor.clear();
    settings.songTitle = song.moduleName;
    settings.songComment = kDefaultComment;
    ApplySwitches(run);

    if (xm::UnpackPatterns(run, settings.inputName) == xm::UnpackResult::InvalidModule) {
        Line(run, "  *** Invalid module.");
        CleanUp(run);
        return;
    }
    xm::LoadSamples(run, settings.inputName);

    run.engine.walker.frameCounter = 0;
    Line(run, " Converting...");
    engine::ReplaySong(run);
    CompleteHeader(run);

    Line(run, " Saving...");
    WriteYmFile(run, settings.packOutput ? ym::kTemporaryName : run.args[1]);
    if (settings.packOutput) {
        ym::PackYmFile(run, run.args[1]);
    }
    CleanUp(run);
}

int KovaxMain(Run& run) {
    try {
        ConvertSong(run);
    } catch (const platform::IoError& error) {
        // A failed file operation ends the run at once, without the clean-up;
        // what was written stays on disk.
        Line(run, "  *** I/O error #" + std::to_string(error.code()) + ": " + error.what());
        run.console.out->flush();
        return error.code();
    }
    run.console.out->flush();
    return 0;
}

} // namespace kovax::driver
