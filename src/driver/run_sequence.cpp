// The run sequence: banner, surroundings, input checks, switches, reading,
// replay, header, writing, packing and clean-up, with every console text.
#include "driver/conversion.h"
#include "driver/output_plan.h"
#include "platform/byte_sink.h"
#include "platform/file.h"
#include "platform/input_file.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "tracker/module_tags.h"

#include <new>

namespace kovax::driver {

namespace {

constexpr const char* kBanner = "KOVAX v" KOVAX_VERSION;

// The run ended on a refusal line; no YM file was written.
constexpr int kExitRefused = 1;
// Memory ran out: the DOS code for insufficient memory.
constexpr int kExitNoMemory = 8;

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
    std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms, console);
    if (!frames) {
        return std::nullopt;
    }
    return RunStores{std::move(*module), std::move(*frames)};
}

void WriteTo(platform::File file, const Conversion& song, const RunStores& stores) {
    platform::FileSink sink(file);
    WriteYmFile(sink, song, stores);
    sink.Flush();
    platform::Close(file);
}

// " Saving...", and " Packing..." when packing: the YM file goes into the
// run's own folder beside the output, and the complete new file (the archive,
// or the unpacked song) then takes the output's place by one rename.
void SaveSong(const OutputPlan& output, const Conversion& song, const RunStores& stores,
              platform::Console& console) {
    Line(console, " Saving...");
    const std::string unpacked = output.InFolder(ym::kTemporaryName);
    WriteTo(output.Create(ym::kTemporaryName), song, stores);
    if (!song.config.packOutput) {
        output.Replace(unpacked);
        return;
    }
    const ym::PackingFiles files{unpacked, output.InFolder("song.lzh"), output.Target().given};
    if (const std::optional<std::string> done =
            ym::PackYmFile(song.config.archiverPath, files, console, output.Guard())) {
        output.Replace(*done);
    }
}

// Everything from the banner to the clean-up; gives the exit code (0, or 1
// after a refusal); failed file operations throw.
int RunConversion(const std::vector<std::string>& args, const Environment& env,
                  platform::Console& console) {
    const std::string archiverPath = ym::LocateArchiver(env.executableDir, env.path);

    Line(console, kBanner);
    if (args.size() < 2) {
        PrintUsage(console);
        return 0;
    }
    Line(console, "Enter no parameters for help screen.");
    const std::string& inputName = args[0];
    const std::string& outputName = args[1];
    // "kovax song.xm -report out.ym" would write a file named "-report".
    if (NamesASwitch(inputName) || NamesASwitch(outputName)) {
        Line(console, "  *** Switches go after the two file names.");
        return kExitRefused;
    }
    storage::Xms xms;
    xms.setting = env.xmsSetting;
    std::optional<RunStores> stores = ObtainStores(xms, console);
    if (!stores) {
        return kExitRefused;
    }
    if (!platform::FileExists(inputName)) {
        Line(console, "  *** File not found.");
        return kExitRefused;
    }
    if (platform::SameFile(inputName, outputName)) {
        Line(console, "  *** Input and output are the same file.");
        return kExitRefused;
    }
    // "kovax *.xm" in a folder of three songs names a module as the output.
    if (platform::IsRegularFile(outputName) &&
        tracker::HasModuleTag(platform::ReadFileStart(outputName, tracker::kModuleTagBytes))) {
        Line(console, "  *** The output file is a module; it is not overwritten.");
        return kExitRefused;
    }
    const OutputPlan output(outputName, env.signals);
    if (archiverPath.empty()) {
        Line(console,
             "  *** kovax-lha not found. Set PATH-environment variable. (Saving unpacked file!)");
    }
    const platform::InputFile input = platform::ReadInputFile(inputName);
    const platform::ByteCursor module(input.bytes, input.name, &platform::ThrowReadPastEnd);
    const std::span<const std::string> switches = std::span(args).subspan(2);
    const std::optional<Conversion> song =
        ConvertInput(module, switches, archiverPath, *stores, console);
    if (!song) {
        return kExitRefused;
    }
    SaveSong(output, *song, *stores, console);
    PrintReport(*song, console);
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
    } catch (const std::bad_alloc&) {
        // Everything the run made was undone on the way out; the lines printed stay.
        platform::PrintLine(console, "  *** Not enough memory.");
        console.out->flush();
        return kExitNoMemory;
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
    const platform::ByteCursor input(module, name, &platform::ThrowReadPastEnd);
    const std::optional<Conversion> song = ConvertInput(input, switches, "", *stores, console);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (song) {
        platform::MemorySink sink;
        WriteYmFile(sink, *song, *stores);
        bytes = sink.Bytes();
        PrintReport(*song, console);
    }
    return bytes;
}

} // namespace kovax::driver
