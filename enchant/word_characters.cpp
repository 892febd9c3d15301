// The word characters of a Russian dictionary.
#include "enchant/word_characters.h"

namespace qlm {

namespace {

bool is_russian_letter(char32_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }
bool is_combining_mark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }
bool is_joiner(char32_t c) { return c == U'-' || c == 0x00AD; }

}  // namespace

bool is_word_character(char32_t c, CharacterPlace place) {
    if (is_russian_letter(c)) return true;
    if (place == CharacterPlace::First) return false;
    if (is_combining_mark(c)) return true;
    return place == CharacterPlace::Inside && is_joiner(c);
}

}  // namespace qlm
