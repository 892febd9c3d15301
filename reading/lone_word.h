// A word judged as `qlm check` judges it standing alone on a line: its runs of Russian
// letters, each with its verdict. The one place where spelling's notion of a correct word
// meets the reading rules; what to make of an unknown run is suggestions.h's.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace qlm {

struct LoneRun {
    std::size_t start = 0;  // in the word
    std::size_t end = 0;
    // The dictionary knows the run there, or the run is left alone: it has a capital after
    // its first letter (ПРЕВЕТ, пРивет), or gives the builder nothing.
    bool correct = true;
    // Russian and Latin letters mixed (latin_lookalikes.h): the run spans them all, and is
    // not correct.
    bool mixed = false;
    // Correct because it is left alone, not because the dictionary knows it: a memory has no
    // say over it.
    bool left_alone = false;
};

// The runs of the word in order; the word is one whole line, however long.
std::vector<LoneRun> lone_word_runs(const Dictionary& dictionary, std::string_view word);

// Whether every run of the word that has a letter in [begin, end) is correct.
bool runs_correct_within(const Dictionary& dictionary, std::string_view word, std::size_t begin, std::size_t end);

}  // namespace qlm
