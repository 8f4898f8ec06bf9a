// Runs the built kovax in a temporary directory with a controlled environment.
#pragma once

#include "support/console_lines.h"
#include "support/run_command.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kovax::test {

using namespace kovax::xmbuild;

struct Kovax {
    TempDir dir;                 // the working directory of every run
    std::string exe = KOVAX_EXE; // the program run
    // PATH holds no archiver, KOVAX_XMS_KB is unset unless a test sets it.
    std::map<std::string, std::optional<std::string>> env{{"PATH", "/usr/bin:/bin"},
                                                          {"KOVAX_XMS_KB", std::nullopt}};

    // Runs a copy of kovax that has no archiver beside it (bin/ of the
    // directory; a stand-in put at bin/kovax-lha is found there).
    void WithoutArchiver() {
        std::filesystem::create_directories(dir.path / "bin");
        std::filesystem::copy_file(KOVAX_EXE, dir.path / "bin/kovax");
        exe = (dir.path / "bin/kovax").string();
    }

    // Runs copies of both programs from bin/ of the directory: a run as
    // "nobody" may not reach the build folder (a clone made by mktemp -d is
    // open to its owner only).
    void WithCopiedPrograms() {
        WithoutArchiver();
        std::filesystem::copy_file(KOVAX_LHA_EXE, dir.path / "bin/kovax-lha");
    }

    // The names in the working directory, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool unprivileged = false;                      // run as "nobody" when we are root
    std::optional<std::uint64_t> fileSizeLimit;     // largest file the run may write, in bytes
    bool defaultFileSizeSignal = false;             // with a limit: SIGXFSZ not ignored for it
    std::optional<std::uint64_t> addressSpaceLimit; // `ulimit -v` of the run, in bytes
    std::function<void(int pid)> whileRunning;  // called beside the run with its process id

    // Lets the unprivileged user work in the directory.
    void OpenDirectoryToAll() const {
        std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    }

    CommandResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
        Command command;
        command.argv = {exe};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.cwd = dir.path;
        command.input = input;
        command.env = env;
        command.unprivileged = unprivileged;
        command.fileSizeLimit = fileSizeLimit;
        command.defaultFileSizeSignal = defaultFileSizeSignal;
        command.addressSpaceLimit = addressSpaceLimit;
        command.whileRunning = whileRunning;
        return RunCommand(command);
    }

    // Puts an executable script under `name` (a stand-in archiver, say).
    void WriteScript(const std::string& name, const std::string& body) const {
        WriteText(dir.path / name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(dir.path / name, std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_exec |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_exec);
    }

    std::string Path(const std::string& name) const { return (dir.path / name).string(); }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        WriteBytes(dir.path / name, bytes);
    }
    void WriteModule(const std::string& name, const XmModule& module) const {
        Write(name, BuildXm(module));
    }
    std::vector<std::uint8_t> Read(const std::string& name) const {
        return ReadBytes(dir.path / name);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path / name); }
};

// The first four bytes of a file: "YM5!" for an unpacked YM5 file.
inline std::string Tag(const std::vector<std::uint8_t>& file) {
    return file.size() < 4 ? "" : std::string(file.begin(), file.begin() + 4);
}

// A small valid module: one 4-row pattern, one instrument with an 8-byte sample.
inline XmModule SmallModule() {
    XmModule m;
    m.name = "Small song";
    m.orders = {0};
    m.patterns.push_back(EmptyPattern(4));
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0, 0, 0});
    XmInstrument inst;
    inst.name = "Beep";
    XmSample sample;
    sample.pcm8 = {0, 40, 80, 40, 0, -40, -80, -40};
    sample.volume = 48;
    inst.samples.push_back(sample);
    m.instruments.push_back(inst);
    return m;
}

// A song of its own for each of `n` runs (0 to 63): the tempo and a note differ.
inline XmModule NumberedSong(int n) {
    XmModule m = SmallModule();
    m.tempo = static_cast<std::uint16_t>(1 + n % 7);
    m.patterns[0].Set(1 + n % 3, 1, XmCell{static_cast<std::uint8_t>(13 + n), 1, 0x40, 0, 0});
    return m;
}

// The unpacked YM file inside the archive `name` of the working directory, as
// kovax-lha extracts it; empty when it extracts none.
inline std::vector<std::uint8_t> Member(const Kovax& k, const std::string& name) {
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '-');
    const std::filesystem::path out = k.dir.path / ("x-" + flat);
    std::filesystem::create_directory(out);
    Command extract;
    extract.argv = {KOVAX_LHA_EXE, "x", (k.dir.path / name).string()};
    extract.cwd = out;
    std::vector<std::uint8_t> bytes;
    if (RunCommand(extract).exitCode == 0 && std::filesystem::exists(out / "!!tmpym.bin")) {
        bytes = ReadBytes(out / "!!tmpym.bin");
    }
    std::filesystem::remove_all(out);
    return bytes;
}

} // namespace kovax::test
