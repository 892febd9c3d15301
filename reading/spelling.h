// Spelling for a program that hands over single words: whether a word is correct, and what
// it may have been meant to be. This is the one judgement that `qlm suggest`, `qlm check
// --suggest`, the Enchant provider and the language server share. How candidates are made
// and put in order is suggestions.h's; the words are judged as the builder reads a line.
//
// Console-free and thread-free: no output, no exit, nothing kept between calls, so that a
// plug-in may call it from whatever thread its host uses (one dictionary may be shared by
// callers that only read it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"
#include "reading/spelling_memory.h"

namespace qlm {

// A word as a spelling library hands it over: CP866 bytes, no line around it. Correct when
// `qlm check` would not report it standing alone on a line: a word qlm check does not judge
// there (a capital after its first letter, as in ПРЕВЕТ or пРивет) is correct; a word with no
// Russian letter is correct; a word of several runs of Russian letters (красно-белый) is
// correct when every run is. A word that mixes Russian and Latin letters (сoбака with a
// Latin o: a switched layout) is never correct. The word is judged whole, however long.
// With a memory (memory.words), the memory's judgement joins the dictionary's (see
// memory_judging.h): a word the memory holds is correct, a likely typo or a word that wants
// its capital is not. A lone word is taken to stand inside a sentence. Give the memory's
// index (memory.index, form_index.h) wherever words are judged by the thousand.
bool word_is_correct(const Dictionary& dictionary, std::string_view cp866_word, const SpellingMemory& memory = {});

// For a word that is not correct: at most 15 suggestions (CP866), likeliest first, no
// duplicates, never the word itself; empty for a correct word or when there is none.
// For a word that mixes Russian and Latin letters: the word with its Latin look-alikes put
// into Russian (latin_lookalikes.h) when that word is correct, else that word's suggestions;
// none when a Latin letter looks like no Russian one. Deterministic.
// With a memory, ordered by how likely each is as the word meant (memory_suggestions.h): the
// memory's forms within two edits and the bit set's own at one, how often the texts wrote
// each times how likely the slip from it is; the word the judgement took it for among the
// first three (first, for a capital wanted).
std::vector<std::string> suggest_words(const Dictionary& dictionary, std::string_view cp866_word,
                                       const SpellingMemory& memory = {});

}  // namespace qlm
