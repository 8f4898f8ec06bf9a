/*
 * Shares a fixed set of voices among the notes of each tick, working from the owners the last tick
 * left. Allot first frees voices whose notes are gone, then seats the waiting notes, and last
 * derives both answers from the owners. A note is matched by channel and number together, so a new
 * note on the same channel counts as a different one. Ticks must be passed in playing order, since
 * owners and displaced notes carry over.
 */
#include "tracker/voices.h"

#include <algorithm>

namespace kovax::tracker {

bool VoiceAllotment::Voiced(const SoundingNote& n) const {
    return std::any_of(owners_.begin(), owners_.end(), [&](const Owner& o) {
        return o.taken && o.channel == n.channel && o.note == n.note;
    });
}

bool VoiceAllotment::WasDisplaced(const SoundingNote& n) const {
    return std::any_of(displaced_.begin(), displaced_.end(), [&](const Displaced& d) {
        return d.channel == n.channel && d.note == n.note;
    });
}

const std::vector<int>& VoiceAllotment::Allot(const std::vector<SoundingNote>& notes) {
    const auto sounds = [&](std::uint16_t channel, std::uint32_t note) {
        return std::find_if(notes.begin(), notes.end(), [&](const SoundingNote& n) {
            return n.channel == channel && n.note == note;
        });
    };
    // A displaced note is forgotten once it has ended.
    std::erase_if(displaced_,
                  [&](const Displaced& d) { return sounds(d.channel, d.note) == notes.end(); });

    // The notes that still sound keep their voices.
    std::vector<bool>& changed = changed_;
    changed.assign(owners_.size(), false);
    std::vector<const SoundingNote*>& waiting = waiting_;
    waiting.clear();
    for (Owner& owner : owners_) {
        if (!owner.taken) {
            continue;
        }
        const auto still = sounds(owner.channel, owner.note);
        if (still == notes.end()) {
            owner.taken = false;
        } else {
            // The contest below compares this tick's volumes, so a note that has faded since it
            // was seated can lose its voice.
            owner.volume = still->volume;
        }
    }
    for (const SoundingNote& n : notes) {
        if (!Voiced(n) && !WasDisplaced(n)) {
            // These pointers lead into the caller's vector and are used only within this call.
            waiting.push_back(&n);
        }
    }
    // The louder first; among equals the lower channel.
    std::stable_sort(
        waiting.begin(), waiting.end(), [](const SoundingNote* a, const SoundingNote* b) {
            return a->volume != b->volume ? a->volume > b->volume : a->channel < b->channel;
        });
    for (const SoundingNote* n : waiting) {
        std::size_t voice = owners_.size();
        for (std::size_t v = 0; v < owners_.size(); ++v) {
            if (!owners_[v].taken && !changed[v]) {
                voice = v;
                break;
            }
        }
        // A note already under way can take a free voice but never push another out.
        if (voice == owners_.size() && n->starts) {
            // The quietest note playing gives way, if this one is louder.
            for (std::size_t v = 0; v < owners_.size(); ++v) {
                if (owners_[v].taken && !changed[v] &&
                    (voice == owners_.size() || owners_[v].volume < owners_[voice].volume)) {
                    voice = v;
                }
            }
            // With voices at 40 and 20, a starting note of 30 takes the second; one of 20 gets
            // none, as a tie leaves the owner in place.
            if (voice < owners_.size() && owners_[voice].volume < n->volume) {
                // Must come before the owner is overwritten below, which loses the old note's
                // identity.
                displaced_.push_back(Displaced{owners_[voice].channel, owners_[voice].note});
            } else {
                voice = owners_.size();
            }
        }
        if (voice == owners_.size()) {
            continue;
        }
        owners_[voice] = Owner{true, n->channel, n->note, n->volume};
        changed[voice] = true;
    }
    // The caller holds a reference to this vector, so each call overwrites the previous answer.
    channels_.assign(owners_.size(), kFree);
    for (std::size_t v = 0; v < owners_.size(); ++v) {
        if (owners_[v].taken) {
            channels_[v] = owners_[v].channel;
        }
    }
    unvoiced_.clear();
    // Owners are final here, so notes displaced on this tick or earlier are listed too.
    for (const SoundingNote& n : notes) {
        if (!Voiced(n)) {
            unvoiced_.push_back(n);
        }
    }
    return channels_;
}

} // namespace kovax::tracker
