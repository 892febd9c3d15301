// The Russian letters of code page 866: their classes and their numbers (LetterCode).
// Everything here is a pure function of one byte, so the tables are usable at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlm {

// 0..31 for А..Я without Ё; a capital shares its small letter's code, Ё and ё count as Е.
using LetterCode = std::uint8_t;
// Bit k set: the letter with LetterCode k is in the set.
using LetterSet = std::uint32_t;

constexpr bool is_cyrillic_letter(unsigned char c) {
    return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
}
// Ё (0xF0) is not a capital here, so a word may hold it after its first letter.
constexpr bool is_cyrillic_capital(unsigned char c) { return c >= 0x80 && c <= 0x9F; }
constexpr bool is_cyrillic_small(unsigned char c) {
    return is_cyrillic_letter(c) && !is_cyrillic_capital(c);
}

// A Russian letter of Unicode: А..я, Ё and ё.
constexpr bool is_russian_letter(char32_t c) { return (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }

// Names and keys fold the case of the Latin letters a..z only; every other byte stays.
constexpr char upper_latin(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
template <typename Text>
void upper_case_latin(Text& text) {
    for (char& c : text) c = upper_latin(c);
}

inline bool is_cyrillic_letter(const char* text) {
    return is_cyrillic_letter(static_cast<unsigned char>(*text));
}
inline bool is_cyrillic_capital(const char* text) {
    return is_cyrillic_capital(static_cast<unsigned char>(*text));
}
inline bool is_cyrillic_small(const char* text) {
    return is_cyrillic_small(static_cast<unsigned char>(*text));
}

// Whether a letter after the first of length letters is a capital: a name written in
// capitals, or in mixed case.
inline bool has_capital_after_first(const char* letters, std::size_t length) {
    for (std::size_t i = 1; i < length; ++i)
        if (is_cyrillic_capital(letters + i)) return true;
    return false;
}

// True when each of the first n bytes is a letter; stops at the first that is not, so a
// terminator ends the test before anything behind it is looked at.
inline bool all_letters(const char* text, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (!is_cyrillic_letter(text + i)) return false;
    return true;
}

// Callers pass letters only.
constexpr LetterCode letter_code(unsigned char c) {
    if (c >= 0xF0) return 5;
    if (c < 0xA0) return static_cast<LetterCode>(c - 0x80);
    if (c < 0xB0) return static_cast<LetterCode>(c - 0xA0);
    return static_cast<LetterCode>(c - 0xD0);
}

// The small letter of a LetterCode: е for 5, so that a letter put in is never ё.
constexpr char small_letter(LetterCode code) {
    return static_cast<char>(code < 16 ? 0xA0 + code : 0xE0 + code - 16);
}
// A letter in the other case (Ё and ё included); any other byte stays.
constexpr char as_small(unsigned char letter) {
    if (letter >= 0x80 && letter <= 0x8F) return static_cast<char>(letter + 0x20);
    if (letter >= 0x90 && letter <= 0x9F) return static_cast<char>(letter + 0x50);
    if (letter == 0xF0) return static_cast<char>(0xF1);
    return static_cast<char>(letter);
}
constexpr char as_capital(unsigned char letter) {
    if (letter >= 0xA0 && letter <= 0xAF) return static_cast<char>(letter - 0x20);
    if (letter >= 0xE0 && letter <= 0xEF) return static_cast<char>(letter - 0x50);
    if (letter == 0xF1) return static_cast<char>(0xF0);
    return static_cast<char>(letter);
}

inline LetterSet letter_bit(const char* text) {
    return LetterSet{1} << letter_code(static_cast<unsigned char>(*text));
}

}  // namespace qlm
