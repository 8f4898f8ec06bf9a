// The chip's tone voices given, tick by tick, to the tracker channels whose
// notes sound: however many channels a song has, the notes that sound at
// once go to the voices there are.
//
// - A note keeps its voice until it ends or falls silent.
// - A free voice takes the next note; where several wait, the louder first
//   (the lower channel first among equals).
// - When more notes sound than there are voices, the louder ones win: a note
//   that starts takes the voice of the quietest note playing, but only when it
//   is louder; the note it displaces does not come back before it ends.
// - A voice changes owner at most once a tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovax::tracker {

// A note that sounds on one tick.
struct SoundingNote {
    std::uint16_t channel = 0; // the tracker channel it plays on
    std::uint32_t note = 0;    // which note of that channel: a new number for each note
    std::uint8_t volume = 0;   // its final volume, 0..64: how loud it is
    bool starts = false;       // the note begins on this tick
};

// Who plays what, tick after tick.
class VoiceAllotment {
public:
    static constexpr int kFree = -1;

    explicit VoiceAllotment(std::size_t voices) : owners_(voices) {}

    // Gives the voices to `notes` for one tick: the tracker channel each
    // voice plays (kFree for none), in voice order.
    const std::vector<int>& Allot(const std::vector<SoundingNote>& notes);

    // The notes of the last tick that found no voice.
    const std::vector<SoundingNote>& Unvoiced() const { return unvoiced_; }

private:
    struct Owner {
        bool taken = false;
        std::uint16_t channel = 0;
        std::uint32_t note = 0;
        std::uint8_t volume = 0;
    };
    // A note displaced by a louder one: by channel, the note's number.
    struct Displaced {
        std::uint16_t channel = 0;
        std::uint32_t note = 0;
    };
    bool Voiced(const SoundingNote& n) const;
    bool WasDisplaced(const SoundingNote& n) const;

    std::vector<Owner> owners_;          // by voice
    std::vector<Displaced> displaced_;   // notes that may not come back
    std::vector<int> channels_;          // the last tick's answer
    std::vector<SoundingNote> unvoiced_; // the last tick's notes without a voice
    // Room for one tick's work, kept from tick to tick.
    std::vector<bool> changed_;                // by voice: it changed owner
    std::vector<const SoundingNote*> waiting_; // notes without a voice yet
};

} // namespace kovax::tracker
