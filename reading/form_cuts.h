// Where a text may be cut so that its parts, counted apart by count_forms (word_forms.h), give
// what the whole text gives: the builder's threads count the parts of one text apart. Which
// parts fall to which thread, and joining what they count, is the caller's.
//
// A cut is one of two places, each decided by the bytes around it alone:
// - a byte in a line that ends every word and sentence-opening run there and is no line end:
//   no letter (Russian or Latin), nothing that may open a sentence, no sentence end, no CR,
//   LF or zero byte (a digit, a comma, a colon...). The part before ends with it, the part
//   after begins with it: read from there, no run begins a line or a sentence at it, none
//   takes the letters before it, and what the line's end says of the part after is what it
//   says of the line.
// - the start of a line, where the line before it, read back from its line feed, shows
//   whether it broke a word with a hyphen at its end: the part after begins there, continued
//   so.
#pragma once

#include <cstddef>
#include <optional>

#include "core/letters.h"
#include "core/word_counts.h"
#include "reading/latin_lookalikes.h"
#include "reading/word_forms.h"

namespace qlm {

struct FormCut {
    std::size_t before_end = 0;   // the part before the cut is [.., before_end)
    std::size_t after_begin = 0;  // the part after it is [after_begin, ..)
    bool continued = false;       // the part after begins a line that continues a broken word
};

// Whether a byte ends whatever stands before it in a line, for the rule of word_forms.h.
constexpr bool is_form_cut_byte(unsigned char c) {
    return !is_cyrillic_letter(c) && !is_latin_letter(c) && !may_open_sentence(c) && !ends_sentence(c) && c != '\n' &&
           c != '\r' && c != '\0';
}

// For the line feed at data[feed]: whether the line it ends broke a word at its end (as
// for_each_line tells it), read back no further than data's start; nothing when the line
// reaches back past it.
inline std::optional<bool> line_before_breaks_word(const char* data, std::size_t feed) {
    std::size_t at = feed;
    // The line end: line feed and carriage returns.
    while (at > 0 && data[at - 1] == '\r') --at;
    if (at == 0) return std::nullopt;
    if (data[at - 1] == '\n') return false;
    // Blanks behind the last character.
    while (at > 0 && data[at - 1] == ' ') --at;
    if (at == 0) return std::nullopt;
    if (data[at - 1] == '\n' || data[at - 1] != '-') return false;
    if (at == 1) return std::nullopt;
    return is_cyrillic_letter(static_cast<unsigned char>(data[at - 2]));
}

// The cut at position i of data, if there is one there: a cut byte at i, or the start of the
// line after a line feed at i.
inline std::optional<FormCut> form_cut_at(const char* data, std::size_t i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_form_cut_byte(c)) return FormCut{i + 1, i, false};
    if (c == '\n') {
        if (const std::optional<bool> breaks = line_before_breaks_word(data, i)) return FormCut{i + 1, i + 1, *breaks};
    }
    return std::nullopt;
}

// The first and the last cut of the bytes, or nothing when they hold none.
inline std::optional<FormCut> first_form_cut(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (std::optional<FormCut> cut = form_cut_at(data, i)) return cut;
    return std::nullopt;
}

inline std::optional<FormCut> last_form_cut(const char* data, std::size_t size) {
    for (std::size_t i = size; i > 0; --i)
        if (std::optional<FormCut> cut = form_cut_at(data, i - 1)) return cut;
    return std::nullopt;
}

}  // namespace qlm
