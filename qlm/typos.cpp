// Making one typo: the edit itself, and the case of the word's first letter kept where it
// stands, so that a typo of Москва reads Омсква and not оМсква (which has a capital inside
// and would give the builder nothing).
#include "qlm/typos.h"

#include <cstring>

#include "reading/combinations.h"
#include "core/letters.h"

namespace qlm {

namespace {

constexpr unsigned char kCapitalYo = 0xF0;
constexpr std::uint32_t kLetterCount = 32;

unsigned char byte_at(const char* text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The LetterCode of a letter by table, with no branch on the letter.
std::uint32_t code_at(const char* text, std::size_t i) {
    return character_class::kClasses[byte_at(text, i)] & character_class::kCodeMask;
}

// The first pair p, p + 1 of different letters from a place the numbers pick, going round;
// none in a word such as аааа.
bool pick_swap(const char* word, std::size_t length, TypoRandom& random, std::size_t& pair) {
    const std::size_t pairs = length - 1;
    const std::size_t start = random.below(static_cast<std::uint32_t>(pairs));
    for (std::size_t step = 0; step < pairs; ++step) {
        const std::size_t p = (start + step) % pairs;
        if (code_at(word, p) != code_at(word, p + 1)) {
            pair = p;
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t make_typo(const char* word, std::size_t length, TypoKind& kind, TypoRandom& random, char* out) {
    std::memcpy(out, word, length);
    std::size_t pair = 0;
    if (kind == TypoKind::Swapped && !pick_swap(word, length, random, pair)) kind = TypoKind::Replaced;
    std::size_t typo_length = length;
    std::size_t first_letter_at = 0;  // where the word's first letter went; length: gone
    switch (kind) {
        case TypoKind::Replaced: {
            const std::size_t p = random.below(static_cast<std::uint32_t>(length));
            const std::uint32_t own = code_at(word, p);
            const std::uint32_t other = random.below(kLetterCount - 1);
            out[p] = small_letter(static_cast<LetterCode>(other < own ? other : other + 1));
            if (p == 0) first_letter_at = length;
            break;
        }
        case TypoKind::Omitted: {
            const std::size_t p = random.below(static_cast<std::uint32_t>(length));
            std::memmove(out + p, out + p + 1, length - p - 1);
            typo_length = length - 1;
            if (p == 0) first_letter_at = length;
            break;
        }
        case TypoKind::Inserted: {
            // Before any letter or after the last.
            const std::size_t p = random.below(static_cast<std::uint32_t>(length + 1));
            std::memmove(out + p + 1, out + p, length - p);
            out[p] = small_letter(static_cast<LetterCode>(random.below(kLetterCount)));
            typo_length = length + 1;
            if (p == 0) first_letter_at = 1;
            break;
        }
        case TypoKind::Swapped:
            out[pair] = word[pair + 1];
            out[pair + 1] = word[pair];
            if (pair == 0) first_letter_at = 1;
            break;
    }
    // A capital that opened the word opens the typo, whichever letter stands there now.
    const unsigned char first = byte_at(word, 0);
    if (is_cyrillic_capital(first) || first == kCapitalYo) {
        if (first_letter_at != 0 && first_letter_at < typo_length) out[first_letter_at] = as_small(first);
        out[0] = as_capital(byte_at(out, 0));
    }
    return typo_length;
}

}  // namespace qlm
