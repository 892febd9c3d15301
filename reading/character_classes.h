// What each byte of code page 866 is to the reading rules: a letter (with its LetterCode), a
// capital, a word delimiter. The delimiter list is the one the rules give; the plain scanner
// keeps its own copy on purpose, and a test holds the two to that list.
#pragma once

#include <array>
#include <cstdint>

#include "core/letters.h"

namespace qlm {

namespace character_class {
// One byte of the table tells all the scan asks of a character: its LetterCode in the low five
// bits, and whether it is a letter, a capital, a word delimiter.
inline constexpr std::uint8_t kCodeMask = 0x1F;
inline constexpr std::uint8_t kLetter = 0x20;
inline constexpr std::uint8_t kCapital = 0x40;
inline constexpr std::uint8_t kDelimiter = 0x80;

constexpr bool is_delimiter_byte(unsigned char c) {
    switch (c) {
        case 0: case ';': case ':': case ',': case '!': case ')': case '?':
        case ' ': case '\t': case '"': case '\'': case '(': case '.':
        case '-': case '_': case '\\': case '/': case '`': case '~':
            return true;
        default:
            return false;
    }
}

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        auto byte = static_cast<unsigned char>(c);
        std::uint8_t bits = 0;
        if (is_cyrillic_letter(byte)) bits = static_cast<std::uint8_t>(kLetter | letter_code(byte));
        if (is_cyrillic_capital(byte)) bits |= kCapital;
        if (is_delimiter_byte(byte)) bits |= kDelimiter;
        classes[c] = bits;
    }
    return classes;
}

inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();
}  // namespace character_class

}  // namespace qlm
