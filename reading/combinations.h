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

// What the rules ask of the place of a run of letters [start, end) in its line, which decides
// the heads, tails and whole words it may give; the letters themselves are not looked at.
struct RunPlace {
    bool standalone = false;       // a delimiter or the line's start before, not continuing a word
    bool continuation = false;     // continues a word broken at the end of the line before
    bool hyphen_at_end = false;    // a hyphen that ends the line follows: the word is broken
    bool ends_word = false;        // a delimiter other than a hyphen follows: it may give a tail
    bool ends_whole_word = false;  // ... other than a full stop, not breaking it: may be whole
};

// t is the line of length bytes, first its first character that is neither a space nor a
// tab, last its last character that is not a space (length when there is none).
inline RunPlace place_of_run(const unsigned char* t, std::size_t length, bool continued, std::size_t first,
                             std::size_t last, std::size_t start, std::size_t end) {
    using namespace character_class;
    const unsigned char before = start == 0 ? 0 : t[start - 1];
    const unsigned char after = end < length ? t[end] : 0;
    const bool after_delimiter = (kClasses[after] & kDelimiter) != 0;
    RunPlace place;
    place.continuation = continued && start == first;
    place.standalone = (start == 0 || (kClasses[before] & kDelimiter)) && !place.continuation;
    place.hyphen_at_end = after == '-' && end == last;
    place.ends_word = after_delimiter && after != '-';
    place.ends_whole_word = after_delimiter && after != '.' && !place.hyphen_at_end;
    return place;
}

// The triples a run of size letters (three or more) gives at its place: visit(kind, bit) for
// a head (head holds the codes of its first three letters), a tail and a whole word (tail, of
// its last three). head_small: no capital among its second and third letters; tail_small:
// none among its last two.
template <typename Visit>
void visit_run_triples(const RunPlace& place, std::size_t size, bool head_small, bool tail_small, std::uint32_t head,
                       std::uint32_t tail, Visit&& visit) {
    if (place.standalone && head_small && (size >= 4 || place.hyphen_at_end))
        visit(WordHead, kTripleBits + WordHead * kTriplePlaceBits + head);
    if (place.ends_word && tail_small && (size > 3 || place.continuation))
        visit(WordTail, kTripleBits + WordTail * kTriplePlaceBits + tail);
    if (size == 3 && place.standalone && place.ends_whole_word && tail_small)
        visit(WholeWord, kTripleBits + WholeWord * kTriplePlaceBits + tail);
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
        const RunPlace place = place_of_run(t, length, continued, first, last, start, i);
        if (size >= 3) {
            const std::uint32_t head = (code(start) * 32 + code(start + 1)) * 32 + code(start + 2);
            visit_run_triples(place, size, !capital(start + 1) && !capital(start + 2), (capitals & 3) == 0, head,
                              index & 0x7FFF, [&](TriplePlace kind, std::uint32_t bit) {
                                  visit(kind == WordHead ? start : i - 3, bit);
                              });
        } else if (size == 2) {
            if (place.standalone && place.ends_whole_word && (capitals & 1) == 0) visit(start, kPairBits + (index & 0x3FF));
        } else if ((capitals & 1) == 0 && (start == 0 || t[start - 1] == ' ') && (i == length || t[i] == ' ')) {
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
