// How likely a slip of the hand turns the word meant into the letters typed: the cost, in
// nats, of the likeliest way of editing one into the other (letters replaced, left out, put
// in, neighbours swapped), each edit weighed by its kind and the letters it touches: keys
// that touch on the ЙЦУКЕН keyboard (keyboard.h), a doubled letter typed once, the vowels
// that sound alike where no stress falls (е and и, о and а, е and я). ё and е are one letter:
// writing е for ё costs nothing. The memory's ordering of suggestions is its user
// (spelling.cpp); the bit set's own search has its costs of its own (suggestions.h).
#pragma once

#include <string_view>

namespace qlm {

struct SlipWeights {
    double replaced = 5.0;      // a letter replaced by another
    double neighbour = 1.5;     // taken off when the two keys touch
    double sound_alike = 2.5;   // taken off for е/и, о/а, е/я (and their capitals)
    double omitted = 3.5;       // a letter of the word left out
    double doubled = 2.0;       // taken off when it is one of a doubled letter
    double inserted = 5.0;      // a letter put in
    double repeated = 1.5;      // taken off when it repeats or touches a letter beside it
    double swapped = 3.0;       // two neighbours swapped
};

// The cost of typing `typed` for `meant` (both CP866, small letters, at most 64 letters):
// 0 for the same letters, ё and е alike.
double slip_cost(std::string_view meant, std::string_view typed, const SlipWeights& weights = SlipWeights());

}  // namespace qlm
