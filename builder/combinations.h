// The combinations a text line gives, found in one pass over its runs of letters.
//
// The scanner's six position tests (scanner.h) only ever pass at a few places of a run of
// letters: a word head, a whole word or a one-letter word at the run's first letter, a tail
// at its third letter from the end, four-letter combinations inside it. Walking the runs
// once, with the character classes looked up once per byte, gives the same combinations in
// the same order as testing every position, at a fraction of the cost. scan_line stays the
// plain form that the tests compare this with.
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

namespace character_class {
inline constexpr std::uint8_t kLetter = 1;
inline constexpr std::uint8_t kCapital = 2;
inline constexpr std::uint8_t kDelimiter = 4;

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
        if (is_cyrillic_letter(byte)) bits |= kLetter;
        if (is_cyrillic_capital(byte)) bits |= kCapital;
        if (is_delimiter_byte(byte)) bits |= kDelimiter;
        classes[c] = bits;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> make_codes() {
    std::array<std::uint8_t, 256> codes{};
    for (unsigned c = 0; c < 256; ++c) {
        auto byte = static_cast<unsigned char>(c);
        codes[c] = is_cyrillic_letter(byte) ? letter_code(byte) : 0;
    }
    return codes;
}

inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();
inline constexpr std::array<std::uint8_t, 256> kCodes = make_codes();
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

namespace combination_detail {

struct LineFacts {
    const unsigned char* text;
    std::size_t length;
    std::size_t first;  // the first character that is neither a space nor a tab
    std::size_t last;   // the last character that is not a space, or length when none is
    bool continued;

    unsigned char at(std::size_t i) const { return i < length ? text[i] : 0; }
    bool continuation_start(std::size_t i) const { return continued && i == first; }
    bool hyphen_at_line_end(std::size_t i) const { return at(i) == '-' && i == last; }
};

inline std::uint8_t class_of(unsigned char c) { return character_class::kClasses[c]; }
inline std::uint32_t code_of(unsigned char c) { return character_class::kCodes[c]; }
inline bool is_capital_byte(unsigned char c) { return class_of(c) & character_class::kCapital; }

inline std::uint32_t triple_index(const unsigned char* t) {
    return (code_of(t[0]) * 32 + code_of(t[1])) * 32 + code_of(t[2]);
}

// The run of letters [start, end) of the line: everything it gives, in the order in which
// the position tests would find it.
template <typename Visit>
void visit_run(const LineFacts& line, std::size_t start, std::size_t end, Visit& visit) {
    using namespace character_class;
    const unsigned char* t = line.text;
    std::size_t size = end - start;
    unsigned char before = start == 0 ? 0 : t[start - 1];
    unsigned char after = line.at(end);
    bool word_start = start == 0 || (class_of(before) & kDelimiter);
    bool continuation = line.continuation_start(start);
    bool standalone = word_start && !continuation;

    // A head needs three letters and a fourth, or a hyphen that breaks the word at the
    // line's end right after the third; no capital after the first letter.
    bool head = standalone && size >= 3 && !is_capital_byte(t[start + 1]) &&
                !is_capital_byte(t[start + 2]) &&
                (size >= 4 || line.hyphen_at_line_end(end));
    bool tail_possible = size >= 3 && (class_of(after) & kDelimiter) && after != '-' &&
                         !is_capital_byte(t[end - 2]) && !is_capital_byte(t[end - 1]) &&
                         (size > 3 || continuation);
    bool whole = standalone && size <= 3 && (class_of(after) & kDelimiter) && after != '.' &&
                 !line.hyphen_at_line_end(end);
    for (std::size_t k = start + 1; whole && k < end; ++k)
        if (is_capital_byte(t[k])) whole = false;

    if (size >= 4) {
        // Four letters at i - 3 .. i, none of the last three a capital.
        std::uint32_t index = (code_of(t[start]) * 32 + code_of(t[start + 1])) * 32 + code_of(t[start + 2]);
        unsigned capitals = (is_capital_byte(t[start + 1]) ? 2u : 0u) | (is_capital_byte(t[start + 2]) ? 4u : 0u);
        for (std::size_t i = start + 3; i < end; ++i) {
            index = ((index << 5) | code_of(t[i])) & 0xFFFFF;
            capitals = (capitals >> 1) | (is_capital_byte(t[i]) ? 4u : 0u);
            if (capitals == 0) visit(i - 3, kQuadBits + index);
            if (i == start + 3 && head) visit(start, kTripleBits + WordHead * kTriplePlaceBits + triple_index(t + start));
        }
    } else if (head) {
        visit(start, kTripleBits + WordHead * kTriplePlaceBits + triple_index(t + start));
    }
    if (tail_possible)
        visit(end - 3, kTripleBits + WordTail * kTriplePlaceBits + triple_index(t + end - 3));
    if (whole && size == 3)
        visit(start, kTripleBits + WholeWord * kTriplePlaceBits + triple_index(t + start));
    if (whole && size == 2) visit(start, kPairBits + code_of(t[start]) * 32 + code_of(t[start + 1]));
    // A one-letter word stands between spaces or the line's ends, and is never a capital.
    if (size == 1 && !is_capital_byte(t[start]) && (start == 0 || before == ' ') &&
        (after == ' ' || end == line.length))
        visit(start, kSingleBits + code_of(t[start]));
}

}  // namespace combination_detail

// Calls on_run(start, end, combinations) for every run of letters [start, end) of the line,
// in order; combinations(visit) calls visit(position, bit) for every combination that the
// run gives, in scan order. The line is as for for_each_combination. For a caller that needs
// to know which run gives what (a word's verdict) without walking the line again.
template <typename OnRun>
void for_each_letter_run(const char* line, std::size_t length, bool continued, OnRun&& on_run) {
    using namespace combination_detail;
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    LineFacts facts{t, length, 0, length, continued};
    while (facts.first < length && (t[facts.first] == ' ' || t[facts.first] == '\t')) ++facts.first;
    std::size_t end = length;
    while (end > 0 && t[end - 1] == ' ') --end;
    facts.last = end == 0 ? length : end - 1;

    std::size_t i = 0;
    while (i < length) {
        if (!(class_of(t[i]) & character_class::kLetter)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < length && (class_of(t[i]) & character_class::kLetter)) ++i;
        on_run(start, i, [&facts, start, i](auto&& visit) { visit_run(facts, start, i, visit); });
    }
}

// Calls visit(position, bit) for every combination the line gives, in scan order: position
// is that of the combination's first letter in the line, bit its bit in the image. The line
// is length bytes with no zero byte among them (see line_length_of_piece); continued says
// that the line before broke a word at its end (line_breaks_word).
template <typename Visit>
void for_each_combination(const char* line, std::size_t length, bool continued, Visit&& visit) {
    for_each_letter_run(line, length, continued,
                        [&visit](std::size_t, std::size_t, auto&& combinations) { combinations(visit); });
}

}  // namespace qlm
