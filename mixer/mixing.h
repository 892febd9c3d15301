// Thinning and combining two dictionaries: the mixer's fixed random source, the per-entry
// draws that thin a LetterSet, and the walk that joins the second Dictionary to the first
// or takes it away. The draws depend only on the inputs, so a run can always be repeated.
#pragma once

#include <cstdint>

#include "core/dictionary.h"
#include "core/letters.h"
#include "mixer/mix_command.h"

namespace qlm {

// The state of the random source: 1 when the program starts, never seeded otherwise.
// Tests put it back to kRandomStart to replay a run.
inline constexpr std::uint32_t kRandomStart = 1;
extern std::uint32_t random_state;

// Advances random_state and gives a number 0..32767.
std::uint16_t draw_random();

// Keeps each set bit of set, in rising bit order, when its draw modulo 100 is at most
// percent; one draw per set bit, none for a clear one.
void thin_letter_set(LetterSet& set, std::uint8_t percent);

// Thins both Dictionaries (unless a percentage is 100), then joins or removes the second
// from the first, LetterSet by LetterSet, polling Escape after each; the result is in first.
void mix_dictionaries(Dictionary& first, Dictionary& second, std::uint8_t first_percent,
                      std::uint8_t second_percent, MixOperation operation);

}  // namespace qlm
