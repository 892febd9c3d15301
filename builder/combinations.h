// The combinations a text line gives, found in one pass over its runs of letters.
//
// The scanner's six position tests (scanner.h) only ever pass at a few places of a run of
// letters: a word head, a whole word or a one-letter word at the run's first letter, a tail
// at its third letter from the end, four-letter combinations inside it. Walking the runs
// once, with the character classes looked up once per byte, gives the same combinations as
// testing every position, at a fraction of the cost. scan_line stays the plain form that the
// tests compare this with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dictionary.h"
#include "letters.h"

namespace qlm {

// Bit positions in the dictionary image: bit b is bit b % 8 of byte b / 8, which is how a
// LetterSet's bits lie in the image (least significant byte first).
inline constexpr std::uint32_t kQuadBits = kQuadTableOffset * 8;
inline constexpr std::uint32_t kTripleBits = kTripleTableOffset * 8;
inline constexpr std::uint32_t kTriplePlaceBits = kTripleTableSize * 8;
inline constexpr std::uint32_t kPairBits = kPairTableOffset * 8;
inline constexpr std::uint32_t kSingleBits = kSingleSetOffset * 8;

inline void set_image_bit(std::uint8_t* image, std::uint32_t bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] | (1u << (bit & 7)));
}
inline void clear_image_bit(std::uint8_t* image, std::uint32_t bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] & ~(1u << (bit & 7)));
}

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

// The line that a piece read from a file stands for: its line end taken off, and ending at
// its first zero byte, as the scanner reads it. Gives the line's length.
inline std::size_t line_length_of_piece(const char* piece, std::size_t size) {
    while (size > 0 && (piece[size - 1] == '\n' || piece[size - 1] == '\r')) --size;
    const void* zero = std::memchr(piece, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece) : size;
}

// Whether the next line continues a word that this line broke with a hyphen at its end.
inline bool line_breaks_word(const char* line, std::size_t length) {
    std::size_t end = length;
    while (end > 0 && line[end - 1] == ' ') --end;
    // end - 1 is the last character that is not a space.
    return end >= 2 && line[end - 1] == '-' &&
           is_cyrillic_letter(static_cast<unsigned char>(line[end - 2]));
}

// Calls visit(position, bit) for every combination the line gives: position is that of the
// combination's first letter in the line, bit its bit in the image. They come run of letters
// by run of letters, in the order of the text; within a run the four-letter combinations
// first. After each run of letters [start, end) and what it gave, on_run(start, end), for a
// caller that judges words as wholes. The line is length bytes with no zero byte among them
// (see line_length_of_piece); continued says that the line before broke a word at its end
// (line_breaks_word).
template <typename Visit, typename OnRun>
void for_each_combination(const char* line, std::size_t length, bool continued, Visit&& visit, OnRun&& on_run) {
    using namespace character_class;
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    const std::uint8_t* classes = kClasses.data();
    auto code = [&](std::size_t i) { return static_cast<std::uint32_t>(classes[t[i]] & kCodeMask); };
    auto capital = [&](std::size_t i) { return (classes[t[i]] & kCapital) != 0; };

    std::size_t first = 0;  // the first character that is neither a space nor a tab
    while (first < length && (t[first] == ' ' || t[first] == '\t')) ++first;
    std::size_t end = length;
    while (end > 0 && t[end - 1] == ' ') --end;
    std::size_t last = end == 0 ? length : end - 1;  // the last that is not a space

    std::size_t i = 0;
    for (;;) {
        while (i < length && !(classes[t[i]] & kLetter)) ++i;
        if (i >= length) return;

        // A run of letters: its four-letter combinations as it goes, none of whose last three
        // letters is a capital; index holds the LetterCodes of the last four letters.
        std::size_t start = i;
        std::uint32_t index = 0;
        std::uint32_t capitals = 0;  // bit k: the letter k places before the current one
        do {
            std::uint8_t c = classes[t[i]];
            index = ((index << 5) | (c & kCodeMask)) & 0xFFFFF;
            capitals = (capitals << 1) | ((c & kCapital) ? 1u : 0u);
            if (i - start >= 3 && (capitals & 7) == 0) visit(i - 3, kQuadBits + index);
            ++i;
        } while (i < length && (classes[t[i]] & kLetter));

        std::size_t size = i - start;
        unsigned char after = i < length ? t[i] : 0;
        bool after_delimiter = (classes[after] & kDelimiter) != 0;
        bool hyphen_at_end = after == '-' && i == last;
        unsigned char before = start == 0 ? 0 : t[start - 1];
        bool continuation = continued && start == first;
        bool standalone = (start == 0 || (classes[before] & kDelimiter)) && !continuation;

        if (size >= 3) {
            // A head: three letters and a fourth, or a hyphen that breaks the word at the
            // line's end right after the third.
            if (standalone && !capital(start + 1) && !capital(start + 2) && (size >= 4 || hyphen_at_end))
                visit(start, kTripleBits + WordHead * kTriplePlaceBits +
                                 (code(start) * 32 + code(start + 1)) * 32 + code(start + 2));
            if (after_delimiter && after != '-' && (capitals & 3) == 0 && (size > 3 || continuation))
                visit(i - 3, kTripleBits + WordTail * kTriplePlaceBits + (index & 0x7FFF));
            if (size == 3 && standalone && after_delimiter && after != '.' && !hyphen_at_end &&
                (capitals & 3) == 0)
                visit(start, kTripleBits + WholeWord * kTriplePlaceBits + (index & 0x7FFF));
        } else if (size == 2) {
            if (standalone && after_delimiter && after != '.' && !hyphen_at_end && (capitals & 1) == 0)
                visit(start, kPairBits + (index & 0x3FF));
        } else if ((capitals & 1) == 0 && (start == 0 || before == ' ') && (after == ' ' || i == length)) {
            // A one-letter word stands between spaces or the line's ends, and is never a capital.
            visit(start, kSingleBits + index);
        }
        on_run(start, i);
    }
}

template <typename Visit>
void for_each_combination(const char* line, std::size_t length, bool continued, Visit&& visit) {
    for_each_combination(line, length, continued, visit, [](std::size_t, std::size_t) {});
}

}  // namespace qlm
