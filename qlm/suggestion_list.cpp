// The list after the colon.
#include "qlm/suggestion_list.h"

#include "core/utf8.h"
#include "reading/spelling.h"

namespace qlm {

void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word,
                        const SpellingMemory& memory) {
    out += ':';
    bool first = true;
    for (const std::string& suggestion : suggest_words(dictionary, cp866_word, memory)) {
        out += first ? " " : ", ";
        append_cp866_as_utf8(out, suggestion);
        first = false;
    }
}

}  // namespace qlm
