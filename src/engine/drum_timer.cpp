#include "engine/drum_timer.h"

#include "engine/tables.h"

#include <cstddef>

namespace kovax::engine {
namespace {

// 4 * 8,363 Hz * period 428: four times the rate of a sample whose C at Amiga
// period 428 plays at the tracker's standard 8,363 Hz.
constexpr std::int32_t DrumRateNumerator = 4 * 8363 * 428;

constexpr unsigned SemitonesPerOctave = 12;

// Each Amiga period is scaled by 16 before the octave shift, which keeps the
// quotient whole down to octave 12 (14,512 at most, inside 16 bits).
constexpr unsigned PeriodScale = 16;

constexpr std::int32_t FirstControlValue = 1; // 0 would stop the timer
constexpr std::int32_t LastControlValue = 7;  // the highest MC68901 divisor
constexpr std::int32_t FirstCount = 1;        // a count of 0 is not searched
constexpr std::int32_t LastCount = 255;       // the 8-bit data register of the timer

static_assert(LastControlValue + 1 == static_cast<std::int32_t>(MfpPrescalers.size()));

} // namespace

std::int32_t DrumNoteRate(std::uint8_t note) {
    const unsigned octave = note / SemitonesPerOctave;
    const unsigned semitone = note % SemitonesPerOctave;
    // The divisor lives in 16 bits: from octave 15 on its bit leaves the word and it becomes 0.
    const auto divisor = static_cast<std::uint16_t>(2u << octave);
    const auto scaled = static_cast<std::uint16_t>(AmigaPeriodTable[semitone] * PeriodScale);
    if (divisor == 0) {
        return 0;
    }
    const auto period = static_cast<std::uint16_t>(scaled / divisor);
    // Notes from 154 on shift the period to 0; only a damaged pattern holds them,
    // and the caller starts no digidrum for them.
    if (period == 0) {
        return 0;
    }
    return DrumRateNumerator / static_cast<std::int32_t>(period);
}

void FindDrumTimer(std::int32_t wanted, std::int32_t& controlValue, std::int32_t& count) {
    // The walk runs whole, with the candidate carried from one count to the next.
    // Because of that carry only control value 1 can pass, the last passing count
    // wins, and rates below 48 Hz end at count 1; a closed form would have to
    // reproduce all of that, the 1,785 steps are cheap at one search per row.
    std::int32_t candidate = 0;
    for (std::int32_t c = FirstCount; c <= LastCount; ++c) {
        const std::int32_t base = MfpClock / c;
        for (std::int32_t p = FirstControlValue; p <= LastControlValue; ++p) {
            const std::int32_t previous = candidate;
            candidate = base / MfpPrescalers[static_cast<std::size_t>(p)];
            if (previous <= wanted && candidate >= wanted) {
                controlValue = p;
                count = c;
            }
        }
    }
}

void DrumTimerMemo::Find(std::int32_t wanted, std::int32_t& controlValue, std::int32_t& count) {
    auto [known, isNew] = results_.try_emplace(wanted);
    Result& result = known->second;
    if (isNew) {
        // Searched from a setting no passing pair has: afterwards it tells
        // whether one passed. Control value 0 never passes.
        FindDrumTimer(wanted, result.controlValue, result.count);
        result.found = result.controlValue != 0;
    }
    if (result.found) {
        controlValue = result.controlValue;
        count = result.count;
    }
}

} // namespace kovax::engine
