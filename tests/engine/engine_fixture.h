// A song for the replay without a module file: the stores come from an
// emulated XMS driver of the test's own, the Module record is filled in
// directly (tempo 6, BPM 125, one position playing pattern 0 of 64 rows), and
// cells go straight into the PatternStore. Replay() plays it through
// ReplaySong and reads every stored frame back from the FrameStore.
#pragma once

#include "engine/engine.h"
#include "model/effect_numbers.h"
#include "model/model.h"
#include "platform/console.h"
#include "storage/storage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::engine::test {

// Effect numbers of the cells the tests play.
using namespace kovax::effect;

constexpr std::uint8_t kKeyOff = kKeyOffNote;

// What one replay gave.
struct Replayed {
    ReplayResult result;               // frame counts and loop frame as ReplaySong gave them
    std::vector<RegisterFrame> frames; // every stored frame, read back from the FrameStore
};

class EngineSong {
public:
    EngineSong() {
        std::optional<storage::ModuleStores> stores = storage::AllocateModuleStores(xms_, console_);
        std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms_, console_);
        if (!stores || !frames) {
            throw std::runtime_error("the emulated XMS driver gave no stores: " + out_.str());
        }
        stores_ = std::move(*stores);
        frames_ = std::move(*frames);
        EXPECT_EQ(out_.str(), "") << "the stores were obtained whole";
        module.song.tempo = 6;
        module.song.bpm = 125;
        module.song.songLength = 1;
        module.song.channelCount = kConvertedChannels;
        Rows(0, 64);
    }
    EngineSong(const EngineSong&) = delete;
    EngineSong& operator=(const EngineSong&) = delete;

    Module module;           // what the module reader would have given
    ReplaySettings settings; // the switches; digidrums off, drum channel 3

    // Pattern `pattern` holds `rows` rows; the module holds every pattern up to it.
    void Rows(std::uint8_t pattern, std::uint16_t rows) {
        module.patterns[pattern].rowCount = rows;
        module.song.patternCount =
            std::max<std::uint16_t>(module.song.patternCount, std::uint16_t{pattern} + 1u);
    }

    // The order table and song length.
    void Order(const std::vector<std::uint8_t>& patterns) {
        std::copy(patterns.begin(), patterns.end(), module.song.orderTable.begin());
        module.song.songLength = static_cast<std::uint16_t>(patterns.size());
    }

    void Cell(std::uint8_t pattern, std::uint8_t row, std::uint8_t channel, const RowCell& cell) {
        storage::StoreCell(stores_.patterns, pattern, row, channel, cell);
    }

    // Pattern 0 of `rows.size()` rows at `tempo`, row r holding rows[r] in `channel`.
    void Column(std::uint8_t channel, const std::vector<RowCell>& rows, std::uint16_t tempo) {
        Rows(0, static_cast<std::uint16_t>(rows.size()));
        module.song.tempo = tempo;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Cell(0, static_cast<std::uint8_t>(r), channel, rows[r]);
        }
    }

    // Instrument n with a sample of default volume `volume`; in digidrum slot
    // `slot` (whose sample gets the same volume) unless that is 0.
    void Instrument(std::uint8_t n, std::uint8_t volume, std::uint8_t slot) {
        module.song.instrumentCount = std::max<std::uint16_t>(module.song.instrumentCount, n);
        module.instruments[n].hasSample = true;
        module.instruments[n].volume = volume;
        module.drums.instrumentSlotMap[n] = slot;
        if (slot != 0) {
            module.drums.slots[slot].volume = volume;
            module.drums.nextFreeSlot =
                std::max<std::uint16_t>(module.drums.nextFreeSlot, slot + 1);
        }
    }

    Replayed Replay(ReplayObserver* observer = nullptr) {
        Replayed replayed;
        replayed.result = ReplaySong(module, settings, stores_.patterns, frames_, observer);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(replayed.result.storedFrames) *
                                        storage::kFrameBytes);
        storage::LoadFrameBytes(frames_, 0, bytes);
        replayed.frames.resize(static_cast<std::size_t>(replayed.result.storedFrames));
        for (std::size_t n = 0; n < replayed.frames.size(); ++n) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * storage::kFrameBytes),
                        storage::kFrameBytes, replayed.frames[n].begin());
        }
        return replayed;
    }

    std::vector<RegisterFrame> Frames() { return Replay().frames; }

private:
    std::ostringstream out_;                    // the shortage and error lines of the stores
    platform::Console console_{&out_, nullptr}; // where the stores report
    storage::Xms xms_;                          // the emulated driver, with all its memory free
    storage::ModuleStores stores_;              // PatternStore and SampleStore
    storage::FrameStore frames_;                // where the replay puts its frames
};

// A frame written as its sixteen registers R0 to R15, two hex digits each,
// separated by blanks: "E1 00 00 10 00 F0 00 38 22 00 00 F0 00 FF 00 49".
inline RegisterFrame Frame(std::string_view text) {
    RegisterFrame f{};
    std::size_t at = 0;
    for (std::uint8_t& r : f) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const std::string byte(text.substr(at, 2));
        if (byte.size() != 2 || byte.find_first_not_of("0123456789ABCDEFabcdef") != byte.npos) {
            throw std::invalid_argument("not a frame of 16 hex bytes: " + std::string(text));
        }
        r = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
        at += 2;
    }
    if (text.find_first_not_of(' ', at) != text.npos) {
        throw std::invalid_argument("more than 16 registers: " + std::string(text));
    }
    return f;
}

// The frame of a tick on which no voice sounds and no chip command was given:
// R5's top nibble and R7 as every frame has them, R11 the envelope period of
// W00 and R13 0xFF for "no envelope shape".
inline RegisterFrame QuietFrame() {
    return Frame("00 00 00 00 00 F0 00 38 00 00 00 F0 00 FF 00 00");
}

// A quiet frame but for voice A: tone period `period` (below 4096) and
// volume register `volume`.
inline RegisterFrame VoiceA(std::uint16_t period, std::uint8_t volume) {
    RegisterFrame f = QuietFrame();
    f[0] = static_cast<std::uint8_t>(period & 0xFF);
    f[1] = static_cast<std::uint8_t>(period >> 8);
    f[8] = volume;
    return f;
}

// Voice A frames with `periods[n]` and `volumes[n]`; a single period or
// volume stands for every frame.
inline std::vector<RegisterFrame> VoiceAFrames(const std::vector<std::uint16_t>& periods,
                                               const std::vector<std::uint8_t>& volumes) {
    const std::size_t count = std::max(periods.size(), volumes.size());
    std::vector<RegisterFrame> frames;
    for (std::size_t n = 0; n < count; ++n) {
        frames.push_back(
            VoiceA(periods[periods.size() == 1 ? 0 : n], volumes[volumes.size() == 1 ? 0 : n]));
    }
    return frames;
}

inline std::string FrameText(const RegisterFrame& f) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : f) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    return text;
}

// Compares frames and names the first frame and register that differ.
inline ::testing::AssertionResult SameFrames(const std::vector<RegisterFrame>& actual,
                                             const std::vector<RegisterFrame>& expected) {
    for (std::size_t n = 0; n < std::min(actual.size(), expected.size()); ++n) {
        for (std::size_t r = 0; r < kRegisterCount; ++r) {
            if (actual[n][r] != expected[n][r]) {
                return ::testing::AssertionFailure()
                       << "frame " << n << " R" << r << ": got " << FrameText(actual[n]) << " want "
                       << FrameText(expected[n]);
            }
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " frames, want " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

// The frames of `part` after each other.
inline std::vector<RegisterFrame> Joined(std::initializer_list<std::vector<RegisterFrame>> parts) {
    std::vector<RegisterFrame> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// `count` copies of `frame`.
inline std::vector<RegisterFrame> Repeated(const RegisterFrame& frame, std::size_t count) {
    return std::vector<RegisterFrame>(count, frame);
}

} // namespace kovax::engine::test
