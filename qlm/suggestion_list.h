// How qlm writes the suggestions for a word after it: ": s1, s2, ..." in UTF-8, or ":"
// alone when there is none. `qlm suggest` and `qlm check --suggest` write them alike.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary.h"

namespace qlm {

// Appends the suggestions for the CP866 word.
void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word);

}  // namespace qlm
