// ReadModule: the patterns, then the instruments, in file order.
#include "xm/module_parts.h"

namespace kovax::xm {

namespace {

// Walks the instruments after the patterns: two lines for each, and a
// digidrum slot for the first sample of every instrument that has one.
void ReadInstruments(platform::ByteCursor& module, const SongInfo& song,
                     storage::SampleStore& store, Module& into, platform::Console& console) {
    // Numbers start at 1 and index `into.instruments` directly; instruments past kMaxInstruments
    // are left unread.
    for (std::uint32_t i = 1; i <= song.instrumentCount && i <= kMaxInstruments; ++i) {
        const InstrumentHead head = ReadInstrumentHead(module);
        // Printed before AssignSlot runs, while nextFreeSlot is still the slot this instrument
        // would get.
        PrintInstrumentLines(console, into.drums.nextFreeSlot, head.name);
        InstrumentInfo& info = into.instruments[i];
        info.name = head.name;
        info.sampleCount = head.sampleCount;
        if (head.sampleCount == 0) {
            // The head read consumes 29 bytes; with a stated size of 33, the next instrument
            // starts 4 bytes further on, so the cursor must jump to the stated end.
            module.SeekTo(head.end);
            continue;
        }
        // This moves the cursor past all sample data, so AssignSlot finds the first sample through
        // `samples.dataStart`, not the cursor.
        const InstrumentSamples samples = ReadInstrumentSamples(module, head);
        info.hasSample = true;
        info.volume = samples.first.volume;
        info.volumeEnvelope = samples.volumeEnvelope;
        info.relativeNote = samples.first.relativeNote;
        info.finetune = samples.first.finetune;
        info.sixteenBit = samples.first.sixteenBit;
        info.dataStart = samples.dataStart;
        // The length as the file states it, possibly past the file's end; FirstSampleValues clamps
        // it.
        info.dataBytes = samples.first.length;
        info.loopStart = samples.first.loopStart;
        info.loopLength = samples.first.loopLength;
        info.loopType = samples.first.loopType;
        AssignSlot(i, head.name, samples, module, store, into.drums, console);
    }
}

} // namespace

std::optional<Module> ReadModule(platform::ByteCursor module, const SongInfo& song,
                                 const ChannelChoice& channels, storage::ModuleStores& stores,
                                 platform::Console& console) {
    Module read;
    read.song = song;
    read.channels = channels;
    // Must come first: ReadInstruments starts wherever this leaves the cursor.
    if (!UnpackPatterns(module, song, channels, stores.patterns, read)) {
        return std::nullopt;
    }
    ReadInstruments(module, song, stores.samples, read, console);
    return read;
}

} // namespace kovax::xm
