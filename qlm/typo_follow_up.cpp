// Following up a typo: its line, and where its word stands among the suggestions for it
// alone, as a speller would be asked for it.
#include "qlm/typo_follow_up.h"

#include <algorithm>

#include "core/letters.h"
#include "core/utf8.h"
#include "reading/spelling.h"

namespace qlm {

namespace {

inline constexpr std::size_t kFirstFive = 5;

// ё as е, in either case.
char without_yo(char c) {
    if (c == '\xF1') return '\xA5';
    if (c == '\xF0') return '\x85';
    return c;
}

}  // namespace

SuggestionCounts& SuggestionCounts::operator+=(const SuggestionCounts& other) {
    for (int kind = 0; kind < kTypoKinds; ++kind) {
        tried[kind] += other.tried[kind];
        first[kind] += other.first[kind];
        in_five[kind] += other.in_five[kind];
    }
    return *this;
}

void append_typo_line(std::string& out, const JudgedTypo& typo) {
    out += kTypoKindNames[static_cast<int>(typo.kind)];
    out += ' ';
    append_cp866_as_utf8(out, typo.word);
    out += ' ';
    append_cp866_as_utf8(out, typo.typo);
    out += '\n';
}

bool suggests_word(std::string_view suggestion, std::string_view word) {
    return std::equal(suggestion.begin(), suggestion.end(), word.begin(), word.end(),
                      [](char a, char b) { return without_yo(a) == without_yo(b); });
}

void follow_up_typo(const Dictionary& dictionary, const JudgedTypo& typo, const FollowUp& follow_up,
                    SuggestionCounts& counts, std::string& list, const SpellingMemory& memory) {
    if (follow_up.list) append_typo_line(list, typo);
    if (!follow_up.suggestions || !typo.caught || !typo.word_known) return;
    const auto kind = static_cast<int>(typo.kind);
    ++counts.tried[kind];
    const std::vector<std::string> suggestions = suggest_words(dictionary, typo.typo, memory);
    for (std::size_t k = 0; k < suggestions.size() && k < kFirstFive; ++k) {
        if (!suggests_word(suggestions[k], typo.word)) continue;
        counts.first[kind] += k == 0;
        ++counts.in_five[kind];
        break;
    }
}

}  // namespace qlm
