// The slot assignment: which instrument's first sample becomes which digidrum,
// with the console lines of the walk. Slots are numbered from 1 in instrument
// order, counting only instruments that have a sample; the bytes of all slots
// lie end to end in the SampleStore.
#include "platform/text.h"
#include "xm/module_parts.h"

#include <algorithm>

namespace kovax::xm {

namespace {

// Where the next slot's bytes go: right after the last filled slot.
std::uint32_t NextStoreOffset(const DigidrumSlots& drums) {
    if (drums.nextFreeSlot <= 1) {
        return 0;
    }
    const SampleSlot& last = drums.slots[drums.nextFreeSlot - 1u];
    return static_cast<std::uint32_t>(last.storeOffset + last.length);
}

std::string SampleLine(std::uint32_t instrument, const std::string& what) {
    return "  *** Sample #" + std::to_string(instrument) + what;
}

} // namespace

void PrintInstrumentLines(platform::Console& console, std::uint16_t slot, const std::string& name) {
    platform::PrintLine(console, "#   :" + std::to_string(slot));
    platform::PrintLine(console, "name:" + platform::ConsoleText(name));
}

void AssignSlot(std::uint32_t instrument, const std::string& name, const InstrumentSamples& samples,
                const platform::ByteCursor& module, storage::SampleStore& store,
                DigidrumSlots& drums, platform::Console& console) {
    const std::uint32_t length = SampleValueCount(samples.first);
    constexpr auto kLimit = static_cast<std::uint32_t>(kMaxSampleBytes);
    if (length > kLimit) {
        const std::string limit = std::to_string(kLimit);
        platform::PrintLine(console, SampleLine(instrument, " is >" + limit + " bytes. (Cut to " +
                                                                limit + " bytes.)"));
    }
    std::uint32_t kept = std::min(length, kLimit);
    if (drums.nextFreeSlot > kMaxSlots) {
        drums.instrumentSlotMap[instrument] = 0;
        if (kept > 0) {
            platform::PrintLine(console,
                                SampleLine(instrument, " left out: no free digidrum slot."));
        }
        return;
    }
    const std::vector<std::uint8_t> values = DecodeSample(module, samples, kept);
    // The file never carries bytes the SampleStore could not hold.
    const std::uint32_t offset = NextStoreOffset(drums);
    const std::uint32_t room = store.size > offset ? store.size - offset : 0;
    if (kept > room) {
        kept = room;
        platform::PrintLine(console, SampleLine(instrument, " cut to fit the sample memory."));
    }
    storage::StoreSample(store, offset, std::span(values).first(kept));

    const std::uint16_t slot = drums.nextFreeSlot;
    SampleSlot& target = drums.slots[slot];
    target.length = static_cast<std::int32_t>(kept);
    target.volume = samples.first.volume;
    target.name = name;
    target.storeOffset = static_cast<std::int32_t>(offset);
    drums.instrumentSlotMap[instrument] = static_cast<std::uint8_t>(slot);
    ++drums.nextFreeSlot;
}

} // namespace kovax::xm
