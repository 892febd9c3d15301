// Spelling for a host that speaks UTF-8: the word turned into code page 866 by the project's
// text rules (stress marks and soft hyphens dropped, ё kept), judged and corrected by
// reading/spelling.h, and the suggestions turned back into UTF-8. The judgement itself is
// spelling.h's alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace qlm {

bool utf8_word_is_correct(const Dictionary& dictionary, std::string_view utf8_word);

// The suggestions of suggest_words(), in UTF-8, in its order.
std::vector<std::string> utf8_suggestions(const Dictionary& dictionary, std::string_view utf8_word);

}  // namespace qlm
