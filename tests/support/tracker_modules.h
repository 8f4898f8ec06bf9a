// Modules for the tracker replay, built with the module builders: the same
// tone (a 32-frame square loop) in each format, so that every test can work
// out its pitch from the format's reference rate alone; and the songs of many
// channels that the tests and the voices benchmark both play.
#pragma once

#include "xmbuild/it_builder.h"
#include "xmbuild/mod_builder.h"
#include "xmbuild/s3m_builder.h"
#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kovax::test {

using namespace kovax::xmbuild;

// One cycle of a square wave of `length` frames, repeated `cycles` times.
inline std::vector<std::int8_t> Square(std::size_t length, std::size_t cycles = 1) {
    std::vector<std::int8_t> pcm;
    for (std::size_t c = 0; c < cycles; ++c) {
        for (std::size_t k = 0; k < length; ++k) {
            pcm.push_back(k < length / 2 ? 100 : -100);
        }
    }
    return pcm;
}

// An 8-bit sample looping over all of `pcm`.
inline XmSample LoopedSample(std::vector<std::int8_t> pcm, std::int8_t relativeNote = 0,
                             std::int8_t finetune = 0) {
    XmSample s;
    s.loopStart = 0;
    s.loopLength = static_cast<std::uint32_t>(pcm.size());
    s.pcm8 = std::move(pcm);
    s.type = kXmForwardLoop;
    s.relativeNote = relativeNote;
    s.finetune = finetune;
    return s;
}

inline XmInstrument InstrumentOf(XmSample sample, std::string name = "tone") {
    XmInstrument instrument;
    instrument.name = std::move(name);
    instrument.samples = {std::move(sample)};
    return instrument;
}

// An XM as FastTracker II saves it, so that the library plays it with that
// tracker's rules: `rows` empty rows at tempo `speed` and 125 BPM, one order
// entry, linear frequencies, the instrument of a 32-frame square loop.
inline XmModule TrackerXm(std::uint16_t rows = 16, std::uint16_t speed = 6,
                          std::uint16_t channels = 4) {
    XmModule m;
    m.idText = std::string(kXmIdFastTracker);
    m.trackerName = "FastTracker v2.00";
    m.name = "tracker song";
    m.channels = channels;
    m.tempo = speed;
    m.bpm = 125;
    m.orders = {0};
    m.patterns = {EmptyPattern(rows, channels)};
    m.instruments = {InstrumentOf(LoopedSample(Square(32)))};
    return m;
}

// A ProTracker module of one 64-row pattern, `channels` channels, one sample:
// a 32-frame square loop; C-2 on channel 0's first row.
inline ModModule TrackerMod(std::uint16_t channels = 4) {
    ModModule m;
    m.title = "mod song";
    m.channels = channels;
    ModSample s;
    s.name = "square";
    s.pcm = Square(32);
    s.loopStart = 0;
    s.loopLength = 16; // words
    m.samples = {s};
    m.orders = {0};
    m.patterns = {EmptyModPattern(channels)};
    m.patterns[0].Set(0, 0, ModCell{ModNote("C-2"), 1, 0, 0});
    return m;
}

// A Scream Tracker 3 module of one pattern: C-4 of a 32-frame square loop.
inline S3mModule TrackerS3m(std::uint32_t c2spd = 8363) {
    S3mModule m;
    m.name = "s3m song";
    S3mInstrument square;
    square.name = "square";
    square.pcm = Square(32);
    square.loopStart = 0;
    square.loopEnd = 32;
    square.flags = kS3mLoop;
    square.c2spd = c2spd;
    m.instruments = {square};
    m.orders = {0, kS3mOrderEnd};
    m.patterns = {EmptyS3mPattern()};
    m.patterns[0].Set(0, 0, S3mCell{S3mNote("C-4"), 1, std::nullopt, 0, 0});
    return m;
}

// An Impulse Tracker module in sample mode of one 32-row pattern: C-5 of a
// 32-frame square loop.
inline ItModule TrackerIt(std::uint32_t c5speed = 8363) {
    ItModule m;
    m.name = "it song";
    ItSample square;
    square.name = "square";
    square.pcm8 = Square(32);
    square.loopBegin = 0;
    square.loopEnd = 32;
    square.flags = kItSampleLoop;
    square.c5Speed = c5speed;
    m.samples = {square};
    m.orders = {0, kItOrderEnd};
    m.patterns = {EmptyItPattern(32)};
    m.patterns[0].Set(0, 0, ItCell{ItNote("C-5"), 1, std::nullopt, 0, 0});
    return m;
}

// A 32-channel XM: a note on every channel in turn, two rows each, three sounding at once.
inline std::vector<std::uint8_t> ThirtyTwoChannels() {
    XmModule m = TrackerXm(64, 3, 32);
    for (std::uint16_t c = 0; c < 32; ++c) {
        m.patterns[0].Set(2 * c, c,
                          XmCell{static_cast<std::uint8_t>(Note("C-3") + c % 24), 1, 0, 0, 0});
        if (2 * c + 6 < 64) {
            m.patterns[0].Set(2 * c + 6, c, XmCell{kXmKeyOff, 0, 0, 0, 0});
        }
    }
    return BuildXm(m);
}

// The 8-channel song of README's example: a bass (channel 0), chords spread
// over channels 1 to 3, a lead (4), a panned note (5) and drum hits of a
// short sample on channel 7, at 125 BPM, speed 6. On row 16 four notes sound
// at once.
inline std::vector<std::uint8_t> ReadmeSong() {
    XmModule m = TrackerXm(32, 6, 8);
    m.name = "eight channels";
    XmSample hit;
    for (int k = 0; k < 800; ++k) {
        hit.pcm8.push_back(static_cast<std::int8_t>((k * 37 % 255 - 127) * (800 - k) / 800));
    }
    m.instruments.push_back(InstrumentOf(hit, "hit"));
    XmPattern& p = m.patterns[0];
    for (std::uint16_t row = 0; row < 32; row += 8) {
        p.Set(row, 0, XmCell{Note("C-2"), 1, 0x40, 0, 0});  // the bass, volume 48
        p.Set(row + 4, 7, XmCell{Note("C-4"), 2, 0, 0, 0}); // a drum hit
    }
    p.Set(0, 1, XmCell{Note("E-4"), 1, 0x30, 0, 0});
    p.Set(8, 2, XmCell{Note("G-4"), 1, 0x30, 0, 0});
    p.Set(16, 3, XmCell{Note("B-4"), 1, 0x28, 0, 0});
    p.Set(16, 4, XmCell{Note("D-5"), 1, 0x50, 0, 0}); // the lead, full volume
    p.Set(24, 1, XmCell{kXmKeyOff, 0, 0, 0, 0});
    p.Set(24, 2, XmCell{kXmKeyOff, 0, 0, 0, 0});
    p.Set(24, 5, XmCell{Note("F-4"), 1, 0x30, 8, 0xC0}); // panned right
    return BuildXm(m);
}

} // namespace kovax::test
