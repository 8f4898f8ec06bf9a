/*
 * Builds in memory the module that the conversion benchmarks write to disk as their input. Eight
 * patterns are generated from arithmetic on the row and pattern numbers, then the order list
 * cycles through them, so the same song comes out on every run. Pattern() and the instrument loop
 * share kDrums, which keeps the instrument numbers in the cells within the instruments that exist.
 */
#include "long_song.h"

#include <cmath>

namespace kovax::bench {

namespace {

constexpr std::size_t kPatterns = 8;
constexpr std::size_t kRows = 64;
constexpr std::uint8_t kDrums = 4;

// The length grows with the decay time, so the fade ends in silence: for n = 3 the last of 3,000
// samples is scaled by 100 * exp(-6), about 0.25, which truncates to 0.
xmbuild::XmInstrument Drum(std::uint8_t n) {
    xmbuild::XmInstrument drum;
    drum.name = "drum " + std::to_string(n);
    xmbuild::XmSample sample;
    sample.volume = 64;
    for (int i = 0; i < 1500 + 500 * n; ++i) {
        const double decay = std::exp(-i / (200.0 + 100 * n));
        sample.pcm8.push_back(static_cast<std::int8_t>(100 * decay * std::sin(i * 0.05 * (n + 1))));
    }
    drum.samples.push_back(sample);
    return drum;
}

xmbuild::XmPattern Pattern(std::size_t p) {
    xmbuild::XmPattern pattern = xmbuild::EmptyPattern(kRows);
    for (std::size_t row = 0; row < kRows; ++row) {
        // At most 63 + 7 * 5 = 98, so the cast loses nothing.
        const auto step = static_cast<std::uint8_t>(row + p * 5);
        if (row % 4 == 0) {
            pattern.Set(
                row, 0,
                xmbuild::XmCell{static_cast<std::uint8_t>(25 + step % 24), 0, 0x50, 4, 0x46});
        }
        if (row % 8 == 2) {
            pattern.Set(
                row, 1,
                xmbuild::XmCell{static_cast<std::uint8_t>(37 + step % 12), 0, 0x40, 0, 0x37});
        }
        if (row % 16 == 6) {
            pattern.Set(
                row, 2,
                xmbuild::XmCell{static_cast<std::uint8_t>(49 + step % 12), 0, 0x38, 3, 0x20});
        }
        // Instruments count from 1. The pattern number shifts the cycle: pattern 1 starts on
        // instrument 2.
        if (row % 2 == 0) {
            pattern.Set(row, 3,
                        xmbuild::XmCell{49, static_cast<std::uint8_t>(1 + (row / 2 + p) % kDrums),
                                        0, 0, 0});
        }
    }
    return pattern;
}

} // namespace

xmbuild::XmModule LongSong() {
    xmbuild::XmModule m;
    m.idText = std::string(xmbuild::kXmIdFastTracker); // as FastTracker II writes it
    m.name = "long song";
    m.tempo = 8;
    m.bpm = 125;
    for (std::size_t p = 0; p < kPatterns; ++p) {
        m.patterns.push_back(Pattern(p));
    }
    for (std::size_t position = 0; position < 256; ++position) {
        m.orders.push_back(static_cast<std::uint8_t>(position % kPatterns));
    }
    // The song length field states all 256 positions (the default).
    for (std::uint8_t n = 0; n < kDrums; ++n) {
        m.instruments.push_back(Drum(n));
    }
    return m;
}

} // namespace kovax::bench
