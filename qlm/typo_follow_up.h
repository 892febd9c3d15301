// What `qlm evaluate` does with a judged typo beyond counting it, when asked to: whether the
// suggestions for it find its word (--suggestions), and a line for it in the typo list
// (--list-typos). Making and judging the typos is text_evaluation's; adding up is the
// caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "qlm/typos.h"
#include "reading/spelling_memory.h"

namespace qlm {

// Of the caught typos whose word the dictionary knows, by kind: how many, and how many have
// their word as the first suggestion and among the first five.
struct SuggestionCounts {
    std::uint64_t tried[kTypoKinds] = {};
    std::uint64_t first[kTypoKinds] = {};
    std::uint64_t in_five[kTypoKinds] = {};

    SuggestionCounts& operator+=(const SuggestionCounts& other);
    bool operator==(const SuggestionCounts&) const = default;
};

struct FollowUp {
    bool suggestions = false;
    bool list = false;
    bool any() const { return suggestions || list; }
};

// A typo as judged in its word's place (CP866 letters).
struct JudgedTypo {
    TypoKind kind;
    std::string_view word;
    std::string_view typo;
    bool word_known;  // the dictionary (with its memory) knows the word there
    bool caught;      // and not the typo
};

// The typo list's line: "KIND WORD TYPO", in UTF-8.
void append_typo_line(std::string& out, const JudgedTypo& typo);

// Whether a suggestion is the word: the same letters, ё written or not.
bool suggests_word(std::string_view suggestion, std::string_view word);

// The suggestions are those of the dictionary with the memory, as qlm suggest gives them.
void follow_up_typo(const Dictionary& dictionary, const JudgedTypo& typo, const FollowUp& follow_up,
                    SuggestionCounts& counts, std::string& list, const SpellingMemory& memory = {});

}  // namespace qlm
