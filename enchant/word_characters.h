// Which characters a host's tokenizer keeps inside a word for a Russian dictionary, so that
// моло́ко (a stress mark), красно-белый (a hyphen) and a word broken by a soft hyphen reach
// the dictionary whole, and so does сoбака with a Latin o. How the word is then judged is
// reading/utf8_spelling.h's.
#pragma once

namespace qlm {

// Where in a word the character would stand, as Enchant asks: 0 first, 1 inside, 2 last.
enum class CharacterPlace { First = 0, Inside = 1, Last = 2 };

// Russian and Latin (a..z, A..Z) letters anywhere, so that a word typed partly in the other
// layout (сoбака) reaches the speller whole; the hyphen-minus, the soft hyphen and the combining marks
// U+0300..U+036F inside a word only. A mark at a word's end belongs to the letter before it
// (молоко́), so it may stand last too.
bool is_word_character(char32_t c, CharacterPlace place);

// The characters besides letters that may stand inside a word, as one UTF-8 string: the soft
// hyphen, then the hyphen-minus. The hyphen comes last because Emacs puts this string
// unescaped into a regular expression's bracket expression, where only a last '-' is itself.
// The combining marks are left out: Emacs counts them as letters already.
inline constexpr char kExtraWordCharacters[] = "\u00AD-";

}  // namespace qlm
