// Making one typo: the edit itself, and the case of the word's first letter kept where it
// stands, so that a typo of Москва reads Омсква and not оМсква (which has a capital inside
// and would give the builder nothing).
#include "typos.h"

#include <cstring>

#include "letters.h"

namespace qlm {

namespace {

constexpr unsigned char kCapitalYo = 0xF0;
constexpr unsigned char kSmallYo = 0xF1;
constexpr std::uint32_t kLetterCount = 32;

unsigned char byte_at(const char* text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The small letter of a LetterCode (е for 5: a new letter is never ё).
char small_letter(std::uint32_t code) {
    return static_cast<char>(code < 16 ? 0xA0 + code : 0xE0 + code - 16);
}

char as_small(unsigned char letter) {
    if (letter >= 0x80 && letter <= 0x8F) return static_cast<char>(letter + 0x20);
    if (letter >= 0x90 && letter <= 0x9F) return static_cast<char>(letter + 0x50);
    if (letter == kCapitalYo) return static_cast<char>(kSmallYo);
    return static_cast<char>(letter);
}

char as_capital(unsigned char letter) {
    if (letter >= 0xA0 && letter <= 0xAF) return static_cast<char>(letter - 0x20);
    if (letter >= 0xE0 && letter <= 0xEF) return static_cast<char>(letter - 0x50);
    if (letter == kSmallYo) return static_cast<char>(kCapitalYo);
    return static_cast<char>(letter);
}

// The first pair p, p + 1 of different letters from a place the numbers pick, going round;
// none in a word such as аааа.
bool pick_swap(const char* word, std::size_t length, TypoRandom& random, std::size_t& pair) {
    const std::size_t pairs = length - 1;
    const std::size_t start = random.below(static_cast<std::uint32_t>(pairs));
    for (std::size_t step = 0; step < pairs; ++step) {
        const std::size_t p = (start + step) % pairs;
        if (letter_code(byte_at(word, p)) != letter_code(byte_at(word, p + 1))) {
            pair = p;
            return true;
        }
    }
    return false;
}

}  // namespace

TypoRandom random_for_word(std::uint64_t seed, WordPlace place) {
    std::uint64_t state = TypoRandom::mix(seed + 0x9E3779B97F4A7C15u);
    state = TypoRandom::mix(state ^ place.line);
    state = TypoRandom::mix(state ^ place.offset);
    return TypoRandom(state);
}

std::size_t make_typo(const char* word, std::size_t length, TypoKind& kind, TypoRandom& random, char* out) {
    // The edit is made on the word with its first letter small; the first letter of the
    // typo, whichever it is, gets the capital back.
    const unsigned char first = byte_at(word, 0);
    const bool capitalised = is_cyrillic_capital(first) || first == kCapitalYo;
    char letters[kLongestTypo];
    std::memcpy(letters, word, length);
    letters[0] = as_small(first);

    std::size_t pair = 0;
    if (kind == TypoKind::Swapped && !pick_swap(letters, length, random, pair)) kind = TypoKind::Replaced;
    std::size_t typo_length = length;
    switch (kind) {
        case TypoKind::Replaced: {
            const std::size_t p = random.below(static_cast<std::uint32_t>(length));
            const std::uint32_t own = letter_code(byte_at(letters, p));
            const std::uint32_t other = random.below(kLetterCount - 1);
            std::memcpy(out, letters, length);
            out[p] = small_letter(other < own ? other : other + 1);
            break;
        }
        case TypoKind::Omitted: {
            const std::size_t p = random.below(static_cast<std::uint32_t>(length));
            std::memcpy(out, letters, p);
            std::memcpy(out + p, letters + p + 1, length - p - 1);
            typo_length = length - 1;
            break;
        }
        case TypoKind::Inserted: {
            // Before any letter or after the last.
            const std::size_t p = random.below(static_cast<std::uint32_t>(length + 1));
            std::memcpy(out, letters, p);
            out[p] = small_letter(random.below(kLetterCount));
            std::memcpy(out + p + 1, letters + p, length - p);
            typo_length = length + 1;
            break;
        }
        case TypoKind::Swapped:
            std::memcpy(out, letters, length);
            out[pair] = letters[pair + 1];
            out[pair + 1] = letters[pair];
            break;
    }
    if (capitalised) out[0] = as_capital(byte_at(out, 0));
    return typo_length;
}

}  // namespace qlm
