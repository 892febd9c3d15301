// How qlm writes the suggestions for a word after it: ": s1, s2, ..." in UTF-8, or ":"
// alone when there is none. `qlm suggest` and `qlm check --suggest` write them alike.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "reading/spelling_memory.h"

namespace qlm {

// Appends the suggestions for the CP866 word.
void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word);

// The same in the memory's order, meant (CP866: the word the memory takes it for; empty for
// none) first and not again after it, at most 15 in all.
void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word,
                        const SpellingMemory& memory, std::string_view meant);

}  // namespace qlm
