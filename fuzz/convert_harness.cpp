#include "convert_harness.h"

#include "driver/driver.h"
#include "driver/run.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace kovax::fuzz {

namespace {

namespace fs = std::filesystem;

// A fresh directory on a memory file system where there is one.
std::string ScratchDir() {
    const char* base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kovax-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

} // namespace

std::vector<std::string> ConvertSwitches(std::uint8_t flags, std::uint8_t channels) {
    std::vector<std::string> s{"-nopack"};
    const char* byFlag[8] = {"-ym3b", "-oldmodvib", "-freqtorvik", "-logvol",
                             nullptr, nullptr,      "-nodigi",     "-promptauthor"};
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1u << bit)) == 0) {
            continue;
        }
        if (bit == 4) {
            s.push_back("-ddchnxm" + std::to_string((channels & 0x0F) % 10));
        } else if (bit == 5) {
            s.push_back("-ddchnym" + std::to_string((channels >> 4) % 10));
        } else {
            s.push_back(byFlag[bit]);
        }
    }
    return s;
}

std::optional<std::string> ConvertInput(std::span<const std::uint8_t> input) {
    if (input.size() < 2) {
        return std::nullopt;
    }
    const std::string dir = ScratchDir();
    if (dir.empty()) {
        return "no scratch directory";
    }
    const std::string module = dir + "/in.xm";
    platform::WriteWholeFile(module, input.subspan(2));

    std::ostringstream out;
    std::istringstream in("fuzzed author\n");
    auto run = std::make_unique<Run>();
    run->console = platform::Console{&out, &in};
    run->args = {module, dir + "/out.ym"};
    for (const std::string& s : ConvertSwitches(input[0], input[1])) {
        run->args.push_back(s);
    }
    const int code = driver::KovaxMain(*run);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (code != 0 && code != platform::kExitShortRead) {
        return "exit code " + std::to_string(code) + ": " + out.str();
    }
    return std::nullopt;
}

} // namespace kovax::fuzz
