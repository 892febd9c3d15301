// The list after the colon.
#include "qlm/suggestion_list.h"

#include "core/utf8.h"
#include "reading/spelling.h"

namespace qlm {

namespace {

// As many as suggest_words gives at most.
constexpr std::size_t kMostSuggestions = 15;

void append_list(std::string& out, const std::vector<std::string>& suggestions) {
    out += ':';
    bool first = true;
    for (const std::string& suggestion : suggestions) {
        out += first ? " " : ", ";
        append_cp866_as_utf8(out, suggestion);
        first = false;
    }
}

}  // namespace

void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word) {
    append_list(out, suggest_words(dictionary, cp866_word));
}

void append_suggestions(std::string& out, const Dictionary& dictionary, std::string_view cp866_word,
                        const SpellingMemory& memory, std::string_view meant) {
    std::vector<std::string> suggestions = suggest_words(dictionary, cp866_word, memory);
    if (!meant.empty()) {
        std::erase(suggestions, meant);
        suggestions.insert(suggestions.begin(), std::string(meant));
        if (suggestions.size() > kMostSuggestions) suggestions.resize(kMostSuggestions);
    }
    append_list(out, suggestions);
}

}  // namespace qlm
