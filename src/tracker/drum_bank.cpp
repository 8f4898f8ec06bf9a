/*
 * Turns a sample into a digidrum the first time it is asked for and remembers the outcome, so
 * later requests only read slotOf_. The kept bytes lie back to back in the store, offset_ moving
 * on by each slot's length.
 */
#include "tracker/drum_bank.h"

#include <algorithm>

namespace kovax::tracker {

namespace {

// A digidrum plays at the volume the sample is stored at.
constexpr std::uint8_t kFullVolume = 64;

} // namespace

DrumBank::Taken DrumBank::SlotFor(std::size_t sample) {
    std::int16_t& slot = slotOf_[sample];
    // A repeat reports neither filled nor cut, so a shortened sample is told once; -1 comes back
    // as slot 0.
    if (slot != 0) {
        return Taken{slot > 0 ? static_cast<std::uint8_t>(slot) : std::uint8_t{0}, false, false};
    }
    if (drums_.nextFreeSlot > kMaxSlots) {
        slot = -1;
        return Taken{};
    }
    const SampleWave wave = player_.Wave(sample);
    std::vector<std::uint8_t> bytes(wave.pcm.size());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // The high byte, two's complement, as the module reader keeps a digidrum.
        bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(wave.pcm[k]) >> 8);
    }
    // Comparing first keeps the unsigned subtraction from wrapping. With no room left, a sample
    // still takes a slot, of length 0, and counts as cut.
    const std::uint32_t room = store_.size > offset_ ? store_.size - offset_ : 0;
    const std::size_t kept =
        std::min({bytes.size(), static_cast<std::size_t>(kMaxSampleBytes), std::size_t{room}});
    storage::StoreSample(store_, offset_, std::span(bytes).first(kept));
    const std::uint16_t number = drums_.nextFreeSlot++;
    SampleSlot& filled = drums_.slots[number];
    filled.length = static_cast<std::int32_t>(kept);
    filled.volume = kFullVolume;
    filled.storeOffset = static_cast<std::int32_t>(offset_);
    offset_ += static_cast<std::uint32_t>(kept);
    slot = static_cast<std::int16_t>(number);
    return Taken{static_cast<std::uint8_t>(number), true, kept < bytes.size()};
}

} // namespace kovax::tracker
