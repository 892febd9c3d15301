// What an unknown run of letters may have been meant to be: the runs at one or two edits of
// it (a letter replaced, left out or put in, two neighbours swapped) that the dictionary
// knows in the run's place in its word, each with a cost, the likeliest cheapest.
//
// The cost is that of a noisy channel: how likely the edits are as slips of a hand, plus how
// likely the run's letters are as a word, told by the dictionary and by counts of letters in
// a Russian text (nothing of the words' own frequencies is known). After three letters
// the quad table holds the set of letters ever seen next; a letter from a small set is
// likelier than one from a large set, and within a set the letters weigh as often as they are
// typed (letter_frequencies.h). Where a word begins and ends the dictionary tells least, so
// there its first two and last two letters also weigh as often as words of our text begin
// and end with them (letter_pairs.h). A search along the run follows only what the quad table
// allows, so two edits cost little more than one; it stops after a fixed number of steps,
// which only a run that nothing near ends ever meets. Which candidates make the list, and in
// what number, is spelling.cpp's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace qlm {

struct RunCandidate {
    std::string letters;  // CP866: the run as suggested, its first letter's case kept
    double cost = 0;      // lower is likelier
    bool operator==(const RunCandidate&) const = default;
};

// The weights of the cost, in nats where they are costs; the defaults are the tuned ones.
struct CandidateWeights {
    double replaced = 6.2;      // a letter replaced by another
    double omitted = 2.3;       // a letter left out (the candidate has one more)
    double inserted = 4.4;      // a letter put in (the candidate has one less)
    double swapped = 0.1;       // two neighbours swapped
    double neighbour = 0.3;     // taken off when the keys of a replacement touch, or when a
                                // letter put in touches or repeats one beside it
    double word_letters = 0.7;  // times the cost of the candidate's letters as a word
    double first_letters = 0.5; // and again times that for its first three letters, which
                                // the dictionary tells little of
    double word_end = 28;       // the weight of ending a word, against the letters' counts
    double tails = 1.1;         // how much more it weighs after a common ending
    double start_letters = 1.3; // times the cost of the first two letters as a word's start
    double end_letters = 1.1;   // and of the last two as its end
};

// The candidates for the run [start, end) of the word at most edits (1 or 2) edits away,
// each once, cheapest first (ties in byte order of the letters); a candidate that several
// ways of editing make gets the sum of their chances. Never
// the run itself, never an empty run, never a ё put in; the letters not edited stay as typed.
std::vector<RunCandidate> run_candidates(const Dictionary& dictionary, std::string_view word, std::size_t start,
                                         std::size_t end, unsigned edits,
                                         const CandidateWeights& weights = CandidateWeights());

}  // namespace qlm
