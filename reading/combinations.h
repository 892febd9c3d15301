// The combinations a text line gives, found in one pass over its runs of letters.
//
// The scanner's six position tests (plain_scan.h) only ever pass at a few places of a run of
// letters: a word head, a whole word or a one-letter word at the run's first letter, a tail
// at its third letter from the end, four-letter combinations inside it. Walking the runs
// once, with the character classes looked up once per byte, gives the same combinations as
// testing every position, at a fraction of the cost. scan_line stays the plain form that the
// tests compare this with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "core/letters.h"
#include "reading/character_classes.h"
#include "reading/pieces.h"

namespace qlm {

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
