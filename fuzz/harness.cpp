#include "harness.h"

#include "commands.h"
#include "failure.h"
#include "lzh/lzh.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kovax::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDecodePrefix = 4; // method byte and three size bytes

// A temporary directory for one input's extraction, removed afterwards.
struct ScratchDir {
    fs::path path; // the directory, empty when it could not be made
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "kovax-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

std::optional<std::string> DecodeInput(std::span<const std::uint8_t> input) {
    if (input.size() < kDecodePrefix) {
        return std::nullopt;
    }
    const lzh::Method methods[] = {lzh::Method::Lh4, lzh::Method::Lh5, lzh::Method::Lh6,
                                   lzh::Method::Lh7};
    const lzh::Method method = methods[input[0] % 4];
    const std::uint32_t size =
        (static_cast<std::uint32_t>(input[1]) | static_cast<std::uint32_t>(input[2]) << 8 |
         static_cast<std::uint32_t>(input[3]) << 16) %
        kMaxUnpacked;
    try {
        const std::vector<std::uint8_t> out =
            lzh::Decode(method, input.subspan(kDecodePrefix), size);
        if (out.size() != size) {
            return "unpacked " + std::to_string(out.size()) + " bytes instead of " +
                   std::to_string(size);
        }
    } catch (const lzh::LzhError&) {
    }
    return std::nullopt;
}

std::optional<std::string> ArchiveInput(std::span<const std::uint8_t> input) {
    ScratchDir scratch;
    if (scratch.path.empty()) {
        return std::nullopt;
    }
    lha::ReadSettings settings;
    settings.directory = scratch.path.string();
    settings.overwrite = true;
    settings.maxMemberSize = kMaxUnpacked;
    std::ostringstream out;
    const auto attempt = [&](auto command) {
        try {
            command();
        } catch (const lha::Failure&) {
        } catch (const lzh::LzhError&) {
        }
    };
    attempt([&] { lha::ListArchive(input, settings, out); });
    attempt([&] { lha::TestArchive(input, settings, out); });
    attempt([&] { lha::ExtractArchive(input, settings); });
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path)) {
        if (!entry.is_regular_file() || entry.is_symlink()) {
            return "extraction made " + entry.path().filename().string() + ", not a plain file";
        }
    }
    return std::nullopt;
}

std::optional<std::string> RoundTripInput(std::span<const std::uint8_t> input) {
    const std::vector<std::uint8_t> packed = lzh::EncodeLh5(input);
    if (lzh::EncodeLh5(input) != packed) {
        return "two packings differ";
    }
    try {
        const std::vector<std::uint8_t> back =
            lzh::Decode(lzh::Method::Lh5, packed, static_cast<std::uint32_t>(input.size()));
        if (!std::equal(back.begin(), back.end(), input.begin(), input.end())) {
            return "unpacked bytes differ from the input";
        }
    } catch (const lzh::LzhError& error) {
        return std::string("our own stream does not unpack: ") + error.what();
    }
    return std::nullopt;
}

} // namespace kovax::fuzz
