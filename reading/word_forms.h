// Which words of a text a word memory counts, and how: the one rule that the builder's count,
// the tests' plain count and the spelling side's lookups share.
//
// A form is a run of Russian letters within a whole line (lines.h: cut at line feeds alone,
// however long), written in small letters with ё kept as written. Not counted: the two parts
// of a word broken by a hyphen at a line's end (neither is a word), a run that stands in a
// word mixing Russian and Latin letters (latin_lookalikes.h), and a run longer than
// kLongestForm. An occurrence is capitalised when its first letter is a capital and no other
// letter is (a word in capitals says nothing of the word) and it does not begin a sentence
// or a line, where any word takes a capital.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/letters.h"
#include "core/word_counts.h"
#include "reading/latin_lookalikes.h"
#include "reading/lines.h"
#include "reading/pieces.h"

namespace qlm {

// What may stand between a sentence's end (or the line's start) and its first word:
// blanks, quotes, opening brackets, dashes and the marks of Markdown.
constexpr bool may_open_sentence(unsigned char c) {
    switch (c) {
        case ' ': case '\t': case '"': case '\'': case '(': case '[': case '{': case '<':
        case '-': case '*': case '_': case '#': case '>': case '`': case '~': case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool ends_sentence(unsigned char c) { return c == '.' || c == '!' || c == '?'; }

// Whether a capital on the run starting at start says nothing: the run begins its line or
// a sentence.
inline bool begins_sentence(const char* line, std::size_t start) {
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    std::size_t at = start;
    while (at > 0 && may_open_sentence(t[at - 1])) --at;
    return at == 0 || ends_sentence(t[at - 1]);
}

// Whether an occurrence written so counts as capitalised; start is its place in the line.
inline bool capital_says_something(const char* line, std::size_t start, std::size_t length) {
    return is_cyrillic_capital(line + start) && !has_capital_after_first(line + start, length) &&
           !begins_sentence(line, start);
}

// The form of letters as written: small letters, ё kept.
inline std::string small_form(std::string_view letters) {
    std::string form(letters);
    for (char& c : form) c = as_small(static_cast<unsigned char>(c));
    return form;
}

// Calls counted(start, length, capitalised) for every run of the line (no line end, no zero
// byte) that counts; continued says that the line before broke a word at its end.
template <typename Counted>
void for_each_counted_run(const char* line, std::size_t length, bool continued, Counted&& counted) {
    const bool breaks = line_breaks_word(line, length);
    std::size_t first = 0;
    while (first < length && (line[first] == ' ' || line[first] == '\t')) ++first;
    std::size_t at = 0;
    while (at < length) {
        if (!is_cyrillic_letter(line + at)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < length && is_cyrillic_letter(line + at)) ++at;
        const std::size_t run = at - start;
        if (continued && start == first) continue;
        // The last run, right before the hyphen that breaks it.
        if (breaks && at < length && line[at] == '-') {
            std::size_t rest = at + 1;
            while (rest < length && line[rest] == ' ') ++rest;
            if (rest == length) continue;
        }
        if (run > kLongestForm) continue;
        const MixedWord mixed = mixed_word_around(line, length, start, at);
        if (mixed.begin != mixed.end) continue;
        counted(start, run, capital_says_something(line, start, run));
    }
}

// Counts every form of the bytes (CP866 text, lines cut at line feeds) into counts. Gives
// whether the last line breaks a word at its end, for a text that goes on.
inline bool count_forms(const char* data, std::size_t size, bool continued, WordCounts& counts) {
    std::string form;
    return for_each_line(data, size, continued, [&](const char* line, std::size_t length, bool continues) {
        for_each_counted_run(line, length, continues, [&](std::size_t start, std::size_t run, bool capitalised) {
            form.assign(line + start, run);
            for (char& c : form) c = as_small(static_cast<unsigned char>(c));
            counts.add(form, 1, capitalised ? 1 : 0);
        });
    });
}

}  // namespace qlm
