// Fuzz target: the whole conversion of one XM file. The first two input bytes
// choose the switches, the rest is the module. The module goes through every
// stage: header, patterns, samples, replay, and the YM5 or YM3b writer.
#include "driver/driver.h"
#include "driver/run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Switches from the two leading bytes: the flags of the first, the drum
// channels of the second (digits up to 9, so refused channels are met too).
std::vector<std::string> Switches(std::uint8_t flags, std::uint8_t channels) {
    std::vector<std::string> s{"-nopack"};
    if (flags & 0x01)
        s.push_back("-ym3b");
    if (flags & 0x02)
        s.push_back("-oldmodvib");
    if (flags & 0x04)
        s.push_back("-freqtorvik");
    if (flags & 0x08)
        s.push_back("-logvol");
    if (flags & 0x10)
        s.push_back("-ddchnxm" + std::to_string((channels & 0x0F) % 10));
    if (flags & 0x20)
        s.push_back("-ddchnym" + std::to_string((channels >> 4) % 10));
    if (flags & 0x40)
        s.push_back("-nodigi");
    if (flags & 0x80)
        s.push_back("-promptauthor");
    return s;
}

std::string ScratchDir() {
    const char* base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kovax-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string dir = ScratchDir();
    const std::string input = dir + "/in.xm";
    {
        std::FILE* f = std::fopen(input.c_str(), "wb");
        std::fwrite(data + 2, 1, size - 2, f);
        std::fclose(f);
    }
    std::ostringstream out;
    std::istringstream in("fuzzed author\n");
    auto run = std::make_unique<kovax::Run>();
    run->console = kovax::platform::Console{&out, &in};
    run->args = {input, dir + "/out.ym"};
    for (const std::string& s : Switches(data[0], data[1])) {
        run->args.push_back(s);
    }
    const int code = kovax::driver::KovaxMain(*run);
    // Only the codes of the failure rules may come out: 0, or a read past the end.
    if (code != 0 && code != 100) {
        std::abort();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
