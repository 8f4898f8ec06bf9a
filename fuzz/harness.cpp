/*
 * Three independent checks take raw bytes and return a description of the first broken property,
 * or nullopt. DecodeInput compares two unpacking paths, first by error kind and then by bytes.
 * ArchiveInput runs the archive commands one after another on one source and then inspects what
 * extraction left on disk. RoundTripInput compares two packings before it unpacks one of them.
 * Expected library errors are caught here, so an exception of another type escapes to the caller.
 */
#include "harness.h"

#include "commands.h"
#include "failure.h"
#include "lzh/archive.h"
#include "lzh/lh5_encoder.h"
#include "lzh/lzh.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kovax::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDecodePrefix = 4; // method byte and three size bytes
constexpr std::size_t kPieceStep = 97;   // bytes per step of the piece size a round trip picks

// A temporary directory for one input's extraction, removed afterwards.
struct ScratchDir {
    fs::path path; // the directory, empty when it could not be made
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "kovax-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so the pattern must be a
        // mutable string.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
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
    // The modulo keeps the size below 1 MiB: bytes 00 00 10 read as 1,048,576 and wrap to 0, while
    // FF FF 0F stay 1,048,575.
    const std::uint32_t size =
        (static_cast<std::uint32_t>(input[1]) | static_cast<std::uint32_t>(input[2]) << 8 |
         static_cast<std::uint32_t>(input[3]) << 16) %
        kMaxUnpacked;
    const std::span<const std::uint8_t> packed = input.subspan(kDecodePrefix);
    // The same stream through memory and through a source must come out alike.
    std::optional<lzh::ErrorKind> inMemory;
    std::vector<std::uint8_t> out;
    try {
        out = lzh::Decode(method, packed, size);
        if (out.size() != size) {
            return "unpacked " + std::to_string(out.size()) + " bytes instead of " +
                   std::to_string(size);
        }
    } catch (const lzh::LzhError& error) {
        inMemory = error.kind();
    }
    std::optional<lzh::ErrorKind> streamed;
    lzh::SpanSource source(packed);
    lzh::VectorSink sink;
    try {
        lzh::Decode(method, source, packed.size(), size, sink);
    } catch (const lzh::LzhError& error) {
        streamed = error.kind();
    }
    // Comparing the optionals also catches one path failing while the other succeeds, since an
    // empty optional differs from any error kind.
    if (streamed != inMemory) {
        return std::string("streamed and in-memory unpacking disagree on the error");
    }
    // Bytes are compared only after success, because a failed stream may leave partial output in
    // the sink while `out` stays empty.
    if (!inMemory && sink.Take() != out) {
        return std::string("streamed and in-memory unpacking give different bytes");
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
    lzh::MemorySource archive(input);
    std::ostringstream out;
    // Each command gets its own try, so a listing that fails on a damaged archive does not keep
    // the later commands from running.
    const auto attempt = [&](auto command) {
        try {
            command();
        } catch (const lha::Failure&) {
        } catch (const lzh::LzhError&) {
        }
    };
    attempt([&] { lha::ListArchive(archive, settings, false, out); });
    attempt([&] { lha::ListArchive(archive, settings, true, out); });
    attempt([&] { lha::TestArchive(archive, settings, out); });
    attempt([&] { lha::ExtractArchive(archive, settings); });
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path)) {
        // is_regular_file follows links, so a link to a plain file needs the second test.
        // Subdirectories are refused here too, so the top level is enough to scan.
        if (!entry.is_regular_file() || entry.is_symlink()) {
            return "extraction made " + entry.path().filename().string() + ", not a plain file";
        }
    }
    return std::nullopt;
}

std::optional<std::string> RoundTripInput(std::span<const std::uint8_t> input) {
    const std::vector<std::uint8_t> packed = lzh::EncodeLh5(input);
    // Handed in pieces whose size the first byte picks, the bytes pack alike.
    const std::size_t piece = input.empty() ? 1 : std::size_t{input[0]} * kPieceStep + 1;
    lzh::VectorSink sink;
    lzh::Lh5Encoder encoder(sink);
    // The piece is at least 1 byte, so the loop advances: a first byte of 0 gives 1, 2 gives 195
    // and 255 gives 24,736.
    for (std::size_t at = 0; at < input.size(); at += piece) {
        encoder.Write(input.subspan(at, std::min(piece, input.size() - at)));
    }
    encoder.Finish();
    if (sink.Take() != packed) {
        return "packing in pieces differs from packing whole";
    }
    try {
        const std::vector<std::uint8_t> back =
            lzh::Decode(lzh::Method::Lh5, packed, static_cast<std::uint32_t>(input.size()));
        if (!std::equal(back.begin(), back.end(), input.begin(), input.end())) {
            return "unpacked bytes differ from the input";
        }
    } catch (const lzh::LzhError& error) {
        // Here a library error is a finding, because the stream came from the encoder and not from
        // the input.
        return std::string("our own stream does not unpack: ") + error.what();
    }
    return std::nullopt;
}

} // namespace kovax::fuzz
