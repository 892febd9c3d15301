// The word characters of a Russian dictionary.
#include "enchant/word_characters.h"

#include "core/letters.h"
#include "core/utf8.h"
#include "reading/latin_lookalikes.h"

namespace qlm {

namespace {

bool is_joiner(char32_t c) { return c == U'-' || c == 0x00AD; }
// A Latin letter beside Russian ones is a switched layout (сoбака), which the speller judges
// in the whole word; a word of Latin letters alone it holds correct.
bool is_latin(char32_t c) { return c < 0x80 && is_latin_letter(static_cast<unsigned char>(c)); }

}  // namespace

bool is_word_character(char32_t c, CharacterPlace place) {
    if (is_russian_letter(c) || is_latin(c)) return true;
    if (place == CharacterPlace::First) return false;
    if (is_combining_mark(c)) return true;
    return place == CharacterPlace::Inside && is_joiner(c);
}

}  // namespace qlm
