// The forms of a word memory near a word: those within a number of edits of it (a letter
// replaced, left out or put in, two neighbours swapped), ё and е counted as one letter. The
// one search by which the memory's judgement finds a rare word's frequent neighbours and the
// suggestions find the memory's candidates; what they make of the forms is theirs.
//
// The memory's sorted forms are walked as a tree of their prefixes: the distances of each
// prefix to every prefix of the word are kept one row a letter, a form shares the rows of
// the prefix it shares with the form before, and a prefix that no ending can bring within
// the edits is stepped over: in a FormIndex (form_index.h) by one jump to the end of its
// subtree, in the memory read in place by a search for the first form past it, which costs
// the decoding of entries. Through an index, two edits from a word of eight letters visit
// some thousands of nodes: a tenth of a millisecond.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/word_memory_file.h"
#include "reading/form_index.h"

namespace qlm {

// ё as е: the one letter they count as wherever a memory's forms are compared with a word.
constexpr char fold_yo(char c) { return c == '\xF1' ? '\xA5' : c == '\xF0' ? '\x85' : c; }

// A memory as it is searched: through its index when its holder built one.
struct MemoryForms {
    const WordMemory& words;
    const FormIndex* index = nullptr;
};

// Calls near(form, counts, edits) for every form of the memory within most_edits (0, 1 or 2)
// edits of the word (CP866 small letters, at most kLongestForm), in the memory's order; edits
// is the fewest that make it.
template <typename Near>
void for_each_form_near(const MemoryForms& memory, std::string_view word, unsigned most_edits, Near&& near);

// The walk itself, with the callback behind a plain function pointer.
using NearForm = void (*)(void* context, std::string_view form, const FormCounts& counts, unsigned edits);
void walk_forms_near(const MemoryForms& memory, std::string_view word, unsigned most_edits, NearForm near,
                     void* context);

template <typename Near>
void for_each_form_near(const MemoryForms& memory, std::string_view word, unsigned most_edits, Near&& near) {
    walk_forms_near(
        memory, word, most_edits,
        [](void* context, std::string_view form, const FormCounts& counts, unsigned edits) {
            (*static_cast<Near*>(context))(form, counts, edits);
        },
        &near);
}

}  // namespace qlm
