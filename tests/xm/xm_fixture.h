// The module reader's surroundings for its tests: the XMS driver with both
// module stores obtained, a console bound to a string, and the module's bytes
// in memory behind a cursor that reports a read past the end as the run does.
#pragma once

#include "platform/io_error.h"
#include "storage/storage.h"
#include "support/console_lines.h"
#include "support/io_errors.h"
#include "xm/xm.h"
#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::xm::test {

using namespace kovax::test;
using namespace kovax::xmbuild;

// The name the module's cursor reports, as the driver hands in the input's name.
inline constexpr std::string_view kFileName = "song.xm";

struct XmReader {
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    storage::Xms xms;
    storage::ModuleStores stores;    // obtained from `xms`, which they point to
    std::vector<std::uint8_t> bytes; // the module the cursors read

    // `xmsSetting` is the free extended memory in KB (KOVAX_XMS_KB); 1300 of it
    // go to the PatternStore, at most 200 to the SampleStore.
    explicit XmReader(const std::string& xmsSetting = "65535") {
        xms.setting = xmsSetting;
        std::optional<storage::ModuleStores> obtained = storage::AllocateModuleStores(xms, console);
        EXPECT_TRUE(obtained.has_value());
        if (obtained) {
            stores = std::move(*obtained);
        }
        TakeOutput(); // the shortage lines of a small setting are not the reader's
    }
    XmReader(const XmReader&) = delete;
    XmReader& operator=(const XmReader&) = delete;

    platform::ByteCursor Cursor() const {
        return platform::ByteCursor(bytes, kFileName, &platform::ThrowReadPastEnd);
    }

    std::optional<SongInfo> ReadHeader(std::vector<std::uint8_t> module) {
        bytes = std::move(module);
        return ReadSongHeader(Cursor());
    }

    // The song header, then the patterns and instruments, as the driver reads
    // them. The header must be an XM header.
    std::optional<Module> Read(std::vector<std::uint8_t> module,
                               const ChannelChoice& channels = ChannelChoice{}) {
        std::optional<SongInfo> song = ReadHeader(std::move(module));
        if (!song) {
            ADD_FAILURE() << "the module has no XM header";
            return std::nullopt;
        }
        return ReadModule(Cursor(), *song, channels, stores, console);
    }
    std::optional<Module> Read(const XmModule& module) { return Read(BuildXm(module)); }

    RowCell CellAt(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) const {
        return storage::FetchRow(stores.patterns, pattern, row)[channel];
    }

    // The bytes of a digidrum slot as the SampleStore holds them.
    std::vector<std::uint8_t> SampleBytes(const SampleSlot& slot) const {
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(slot.length));
        EXPECT_TRUE(storage::LoadSample(stores.samples,
                                        static_cast<std::uint32_t>(slot.storeOffset), stored));
        return stored;
    }

    // The console text so far, and forget it.
    std::string TakeOutput() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// What a failed read reported.
struct ReadFailure {
    int code = 0;     // the IoError's exit code; 0 when nothing was thrown
    std::string text; // its report
};

// Runs `action` and gives what the IoError it throws reported; fails the test
// when it throws none.
template <typename Action>
ReadFailure ReadFailureOf(Action action) {
    const platform::IoError error = kovax::test::CatchIoError(action);
    return ReadFailure{error.code(), error.what()};
}

// The report of a module that ends too early.
inline const std::string kReadPastEnd = "read past the end of song.xm";

inline XmModule OnePatternModule() {
    XmModule m;
    m.orders = {0};
    m.patterns.push_back(EmptyPattern(4));
    return m;
}

// The values every test sample holds: 0, 7, 14, ... modulo 256.
inline std::vector<std::uint8_t> Ramp(std::size_t length) {
    std::vector<std::uint8_t> values(length);
    for (std::size_t i = 0; i < length; ++i) {
        values[i] = static_cast<std::uint8_t>(i * 7);
    }
    return values;
}

inline XmSample Sample8(std::size_t length, std::uint8_t volume = 64) {
    XmSample s;
    for (std::uint8_t v : Ramp(length)) {
        s.pcm8.push_back(static_cast<std::int8_t>(v));
    }
    s.volume = volume;
    return s;
}

inline XmInstrument Instrument(const std::string& name, std::vector<XmSample> samples = {}) {
    XmInstrument inst;
    inst.name = name;
    inst.samples = std::move(samples);
    return inst;
}

// The two lines every instrument prints: the slot it would take, and its name.
inline std::string Pair(int slot, const std::string& name) {
    return Lines({"#   :" + std::to_string(slot), NameLine(name)});
}

// A name as the reader keeps it: its 22 bytes with the padding.
inline std::string Padded(const std::string& name) {
    std::string padded = name;
    padded.resize(22, '\0');
    return padded;
}

} // namespace kovax::xm::test
