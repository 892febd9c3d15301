// Spelling for a program that speaks UTF-8, the one face that the Enchant provider and the
// language server share: the word turned into code page 866 by the project's text rules
// (stress marks and soft hyphens dropped, ё kept), judged and corrected by spelling.h, and
// the suggestions turned back into UTF-8. The judgement itself is spelling.h's alone; what
// a host does with the answers (and with a word it cannot hand over) is the host's.
// Console-free and thread-free, position-independent, as spelling.h is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"
#include "reading/spelling_memory.h"

namespace qlm {

bool utf8_word_is_correct(const Dictionary& dictionary, std::string_view utf8_word, const SpellingMemory& memory = {});

// The suggestions of suggest_words(), in UTF-8, in its order; at most `most` of them.
std::vector<std::string> utf8_suggestions(const Dictionary& dictionary, std::string_view utf8_word,
                                          std::size_t most = SIZE_MAX, const SpellingMemory& memory = {});

}  // namespace qlm
