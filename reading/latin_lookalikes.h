// Words that mix Russian and Latin letters, as a switched keyboard layout types them
// (сoбака, привeт with a Latin o or e): where such a word stands in a line, and the word with
// its Latin look-alikes put into Russian. The judge (word_judging.h) and the speller
// (spelling.h) hold such a word not correct; whether the dictionary knows its Russian form
// is theirs to ask. Bytes are code page 866, in which the Latin letters are ASCII.
#pragma once

#include <cstddef>
#include <string>

#include "core/letters.h"

namespace qlm {

constexpr bool is_latin_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The Russian letter (CP866) that a Latin letter looks like, or 0 when it looks like none:
// small a c e o p x y k, capital A B C E H K M O P T X Y.
constexpr unsigned char russian_lookalike(unsigned char latin) {
    switch (latin) {
        case 'a': return 0xA0;  // а
        case 'c': return 0xE1;  // с
        case 'e': return 0xA5;  // е
        case 'k': return 0xAA;  // к
        case 'o': return 0xAE;  // о
        case 'p': return 0xE0;  // р
        case 'x': return 0xE5;  // х
        case 'y': return 0xE3;  // у
        case 'A': return 0x80;  // А
        case 'B': return 0x82;  // В
        case 'C': return 0x91;  // С
        case 'E': return 0x85;  // Е
        case 'H': return 0x8D;  // Н
        case 'K': return 0x8A;  // К
        case 'M': return 0x8C;  // М
        case 'O': return 0x8E;  // О
        case 'P': return 0x90;  // Р
        case 'T': return 0x92;  // Т
        case 'X': return 0x95;  // Х
        case 'Y': return 0x93;  // У
        default: return 0;
    }
}

struct MixedWord {
    std::size_t begin = 0;
    std::size_t end = 0;  // begin == end: the run stands in no mixed word
};

// The mixed word around the run of Russian letters [start, end) of a line of length bytes:
// the letters, Russian or Latin, that stand unbroken around the run, when a Latin letter is
// among them. Looks at the run's two neighbours alone when neither is a Latin letter, so
// that the words of a Russian text cost two comparisons more.
inline MixedWord mixed_word_around(const char* line, std::size_t length, std::size_t start, std::size_t end) {
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    const bool latin_before = start > 0 && is_latin_letter(t[start - 1]);
    const bool latin_after = end < length && is_latin_letter(t[end]);
    if (!latin_before && !latin_after) return {};
    auto is_word_letter = [](unsigned char c) { return is_cyrillic_letter(c) || is_latin_letter(c); };
    while (start > 0 && is_word_letter(t[start - 1])) --start;
    while (end < length && is_word_letter(t[end])) ++end;
    return {start, end};
}

// Puts the Latin look-alikes of word[begin, end) into Russian; false, with the word as it
// was, when a Latin letter there looks like no Russian one.
inline bool put_lookalikes_into_russian(std::string& word, std::size_t begin, std::size_t end) {
    std::string russian = word;
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (!is_latin_letter(c)) continue;
        const unsigned char lookalike = russian_lookalike(c);
        if (lookalike == 0) return false;
        russian[i] = static_cast<char>(lookalike);
    }
    word = std::move(russian);
    return true;
}

}  // namespace qlm
