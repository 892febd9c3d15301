// Between a host's UTF-8 words and the CP866 words that the spelling rules take.
#include "reading/utf8_spelling.h"

#include "core/text_encoding.h"
#include "core/utf8.h"
#include "reading/spelling.h"

namespace qlm {

bool utf8_word_is_correct(const Dictionary& dictionary, std::string_view utf8_word, const SpellingMemory& memory) {
    return word_is_correct(dictionary, cp866_of_utf8(utf8_word), memory);
}

std::vector<std::string> utf8_suggestions(const Dictionary& dictionary, std::string_view utf8_word,
                                          std::size_t most, const SpellingMemory& memory) {
    std::vector<std::string> suggestions = suggest_words(dictionary, cp866_of_utf8(utf8_word), memory);
    if (suggestions.size() > most) suggestions.resize(most);
    for (std::string& suggestion : suggestions) suggestion = cp866_to_utf8(suggestion);
    return suggestions;
}

}  // namespace qlm
