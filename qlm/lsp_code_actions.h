// The code actions the language server offers at an unknown word: a quick fix for each of
// its first suggestions, which replaces the word, and one that adds it to the dictionary;
// which of them a request's context.only admits; and which replacement is the preferred one,
// the fix an editor may apply unasked. Finding the words in the request's range and their
// suggestions is the server's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qlm/lsp_spelling.h"

namespace qlm {

// Whether the request's context.only (absent: any kind) admits quick fixes: it names
// "quickfix" or the empty kind, which holds every one. A request for source.fixAll alone gets
// none.
bool admits_quick_fixes(const nlohmann::json& params);

// Whether the replacement at index of replacements (in the speller's order) is to be marked
// preferred: the first, when it is the only one or a word the memory holds (first_held). The
// one place that weighs it.
bool is_preferred_fix(std::size_t index, const std::vector<std::string>& replacements, bool first_held);

// Appends the actions for the unknown word (word_text as the document writes it) on line of
// uri: one per replacement, then the one that adds the word to the dictionary.
void add_word_actions(nlohmann::json& actions, const std::string& uri, std::size_t line, const UnknownWord& word,
                      std::string_view word_text, const std::vector<std::string>& replacements, int severity,
                      bool first_held);

}  // namespace qlm
