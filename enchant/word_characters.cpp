// The word characters of a Russian dictionary.
#include "enchant/word_characters.h"

#include "core/letters.h"
#include "core/utf8.h"

namespace qlm {

namespace {

bool is_joiner(char32_t c) { return c == U'-' || c == 0x00AD; }

}  // namespace

bool is_word_character(char32_t c, CharacterPlace place) {
    if (is_russian_letter(c)) return true;
    if (place == CharacterPlace::First) return false;
    if (is_combining_mark(c)) return true;
    return place == CharacterPlace::Inside && is_joiner(c);
}

}  // namespace qlm
