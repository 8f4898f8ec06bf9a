// The run sequence: banner, surroundings, input checks, switches, reading,
// replay, header, writing, packing and clean-up, with every console text.
#include "driver/conversion.h"
#include "driver/output_plan.h"
#include "platform/byte_sink.h"
#include "platform/file.h"
#include "platform/input_file.h"
#include "platform/io_error.h"
#include "platform/paths.h"

namespace kovax::driver {

namespace {

constexpr const char* kBanner = "KOVAX v1.20";

// The run ended on a refusal line; no YM file was written.
constexpr int kExitRefused = 1;

void Line(platform::Console& console, const std::string& text) {
    platform::PrintLine(console, text);
}

// The XMS driver and the three blocks, with their lines; nullopt when the run
// ends here (the line was printed).
std::optional<RunStores> ObtainStores(storage::Xms& xms, platform::Console& console) {
    const storage::XmsDetection found = storage::XmsDetect(xms);
    if (!found.settingValid) {
        Line(console, "  *** Invalid KOVAX_XMS_KB setting.");
    }
    if (!found.installed) {
        Line(console, "  *** No XMS driver found.");
        return std::nullopt;
    }
    std::optional<storage::ModuleStores> module = storage::AllocateModuleStores(xms, console);
    if (!module) {
        return std::nullopt;
    }
    std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms);
    if (!frames) {
        storage::ReportXmsError(console, storage::XmsLastError(xms));
        storage::ReleaseModuleStores(*module);
        return std::nullopt;
    }
    return RunStores{*module, *frames};
}

void WriteTo(platform::File file, const Conversion& song, const RunSettings& settings,
             const RunStores& stores) {
    platform::FileSink sink(file);
    WriteYmFile(sink, song, settings, stores);
    sink.Flush();
    platform::Close(file);
}

// " Saving...", and " Packing..." when packing: the YM file goes into the
// run's own folder beside the output, and the complete new file (the archive,
// or the unpacked song) then takes the output's place by one rename.
void SaveSong(const OutputPlan& output, const std::string& archiverPath, const Conversion& song,
              const RunSettings& settings, const RunStores& stores, platform::Console& console) {
    Line(console, " Saving...");
    const std::string unpacked = output.InFolder(ym::kTemporaryName);
    WriteTo(output.Create(ym::kTemporaryName), song, settings, stores);
    if (!settings.packOutput) {
        output.Replace(unpacked);
        return;
    }
    const ym::PackingFiles files{unpacked, output.InFolder("song.lzh"), output.Target().given};
    if (const std::optional<std::string> done =
            ym::PackYmFile(archiverPath, files, console, output.Guard())) {
        output.Replace(*done);
    }
}

// Everything from the banner to the clean-up; gives the exit code (0, or 1
// after a refusal); failed file operations throw.
int RunConversion(const std::vector<std::string>& args, const Environment& env,
                  platform::Console& console) {
    const std::string archiverPath = ym::LocateArchiver(env.executableDir, env.path);
    RunSettings settings;
    settings.packOutput = !archiverPath.empty();

    Line(console, kBanner);
    if (args.size() < 2) {
        PrintUsage(console);
        return 0;
    }
    Line(console, "Enter no parameters for help screen.");
    storage::Xms xms;
    xms.setting = env.xmsSetting;
    std::optional<RunStores> stores = ObtainStores(xms, console);
    if (!stores) {
        return kExitRefused;
    }
    const std::string& inputName = args[0];
    const std::string& outputName = args[1];
    if (!platform::FileExists(inputName)) {
        Line(console, "  *** File not found.");
        ReleaseStores(*stores);
        return kExitRefused;
    }
    if (platform::SameFile(inputName, outputName)) {
        Line(console, "  *** Input and output are the same file.");
        ReleaseStores(*stores);
        return kExitRefused;
    }
    const OutputPlan output(outputName, env.signals);
    if (!settings.packOutput) {
        Line(console,
             "  *** kovax-lha not found. Set PATH-environment variable. (Saving unpacked file!)");
    }
    const platform::InputFile input = platform::ReadInputFile(inputName);
    const platform::ByteCursor module(input.bytes, input.name, &platform::ThrowReadPastEnd);
    const std::span<const std::string> switches = std::span(args).subspan(2);
    report::LossReport losses;
    const std::optional<Conversion> song =
        ConvertModule(module, switches, settings, *stores, losses, console);
    if (!song) {
        ReleaseStores(*stores);
        return kExitRefused;
    }
    SaveSong(output, archiverPath, *song, settings, *stores, console);
    PrintReport(losses, *song, settings, console);
    ReleaseStores(*stores);
    return 0;
}

} // namespace

int KovaxMain(const std::vector<std::string>& args, const Environment& env,
              platform::Console& console) {
    int code = 0;
    try {
        code = RunConversion(args, env, console);
    } catch (const platform::IoError& error) {
        // A failed file operation ends the run at once, without the clean-up;
        // the old output stays as it was, and the run's folder went with the
        // stack.
        Line(console, "  *** I/O error #" + std::to_string(error.code()) + ": " + error.what());
        console.out->flush();
        return error.code();
    }
    console.out->flush();
    return code;
}

std::optional<std::vector<std::uint8_t>> ConvertInMemory(const std::string& name,
                                                         std::span<const std::uint8_t> module,
                                                         std::span<const std::string> switches,
                                                         platform::Console& console) {
    storage::Xms xms;
    std::optional<RunStores> stores = ObtainStores(xms, console);
    if (!stores) {
        return std::nullopt;
    }
    RunSettings settings;
    const platform::ByteCursor input(module, name, &platform::ThrowReadPastEnd);
    report::LossReport losses;
    const std::optional<Conversion> song =
        ConvertModule(input, switches, settings, *stores, losses, console);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (song) {
        platform::MemorySink sink;
        WriteYmFile(sink, *song, settings, *stores);
        bytes = sink.Bytes();
        PrintReport(losses, *song, settings, console);
    }
    ReleaseStores(*stores);
    return bytes;
}

} // namespace kovax::driver
