// The replacements a quick fix offers for an unknown word: the first suggestions of the
// reading library's speller (reading/spelling.h), as qlm suggest gives them, in the UTF-8
// a client's text is written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace qlm {

// At most `most` words, likeliest first, for the word as the text writes it (UTF-8).
std::vector<std::string> replacements_for(const Dictionary& dictionary, std::string_view utf8_word, std::size_t most);

}  // namespace qlm
