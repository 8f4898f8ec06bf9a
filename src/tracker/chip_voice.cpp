/*
 * Turns pitches, noise rates and volumes into chip register values by plain arithmetic with no
 * shared state, folding pitches by octaves and clamping the other two into range.
 */
#include "tracker/chip_voice.h"

#include <algorithm>
#include <cmath>

namespace kovax::tracker {

namespace {

constexpr double kTicksPerCycle = 16;                       // chip clocks per tone period step
constexpr double kPeriodHz = kChipClockHz / kTicksPerCycle; // 125,000 Hz over the period
constexpr std::uint8_t kFullVolume = 64;
constexpr int kLoudest = 15;

} // namespace

ChipTone ToneOf(double hz) {
    double exact = kPeriodHz / hz;
    // Written as !(x > 0) so that NaN fails too; an infinite hz gives exact = 0 and ends here.
    if (!(hz > 0) || !std::isfinite(exact) || !(exact > 0)) {
        return ChipTone{};
    }
    ChipTone tone;
    // Half a period on either side still rounds into the range.
    while (exact >= kLastTonePeriod + 0.5 && tone.octaves <= kMaxOctaveMoves) {
        // 20 Hz gives 6250, halved once to 3125 with octaves 1.
        exact /= 2;
        ++tone.octaves;
    }
    while (exact < 0.5 && -tone.octaves <= kMaxOctaveMoves) {
        exact *= 2;
        --tone.octaves;
    }
    if (std::abs(tone.octaves) > kMaxOctaveMoves) {
        return ChipTone{};
    }
    tone.period = static_cast<std::uint16_t>(std::lround(exact));
    return tone;
}

std::uint8_t NoiseOf(double hz) {
    if (!(hz > 0)) {
        return kLastNoisePeriod;
    }
    const double exact = std::clamp(kPeriodHz / hz, 1.0, double{kLastNoisePeriod});
    return static_cast<std::uint8_t>(std::lround(exact));
}

std::uint8_t ChipVolumeOf(std::uint8_t volume) {
    if (volume == 0) {
        return 0;
    }
    // Each halving of the volume costs 2 steps: 64 gives 15, 32 gives 13, 1 gives 3.
    const double level = kLoudest + 2 * std::log2(static_cast<double>(volume) / kFullVolume);
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(level), 0, kLoudest));
}

} // namespace kovax::tracker
