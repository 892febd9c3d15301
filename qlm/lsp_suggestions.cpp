// Through the dictionary's code page 866 and back.
#include "qlm/lsp_suggestions.h"

#include "core/text_encoding.h"

#include "core/utf8.h"
#include "qlm/lsp_dictionary.h"
#include "reading/spelling.h"

namespace qlm {

std::vector<std::string> replacements_for(const Dictionary& dictionary, std::string_view utf8_word, std::size_t most) {
    std::vector<std::string> words = suggest_words(dictionary, cp866_of_utf8(utf8_word));
    if (words.size() > most) words.resize(most);
    for (std::string& word : words) word = cp866_to_utf8(word);
    return words;
}

}  // namespace qlm
