// The digidrum replay speed. A YM5 frame that starts a digidrum carries an
// MC68901 timer setting (control value in bits 5 to 7 of R8, count in R15);
// the timer then fires MfpClock / MfpPrescalers[control value] / count times
// per second. The caller derives the wanted rate from the note and searches
// the setting on tick 0 of each row whose digidrum-channel note is not 0:
//
//     wanted = DrumNoteRate(note) / 4;
//     FindDrumTimer(wanted, drumPrescalerIndex, drumTimerCount);
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kovax::engine {

// Four times the replay rate in Hz of a sample played at `note`, the Amiga way:
// one period per semitone, halved per octave, so the C of note value 49 plays
// at 8,363 Hz (result 33,452). Defined for note values 0 to 153; from 154 on the
// period shifts down to 0 and the result is 0.
std::int32_t DrumNoteRate(std::uint8_t note);

// Searches the timer setting for `wanted` Hz and stores it in `controlValue`
// and `count`. With the MC68901 divisors the setting found is always control
// value 1 (divisor 4) with the largest count whose rate is not below `wanted`;
// rates up to 2,409 Hz all get count 255, rates 0 to 47 get count 1. Above
// 614,400 Hz nothing is found and both variables keep their values.
void FindDrumTimer(std::int32_t wanted, std::int32_t& controlValue, std::int32_t& count);

// FindDrumTimer with the results remembered by wanted rate: a song starts its
// digidrums at a few dozen rates, so each rate is searched once. Gives the
// same setting as FindDrumTimer for every rate, the ones that find nothing
// included (the variables keep their values then).
class DrumTimerMemo {
public:
    void Find(std::int32_t wanted, std::int32_t& controlValue, std::int32_t& count);

private:
    // What the search gave for one rate.
    struct Result {
        bool found = false;            // a setting passed the test
        std::int32_t controlValue = 0; // the setting found, when `found`
        std::int32_t count = 0;        // the setting found, when `found`
    };
    std::unordered_map<std::int32_t, Result> results_; // by wanted rate
};

} // namespace kovax::engine
