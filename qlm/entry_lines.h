// Dictionary entries as lines of text: "quad прив", "word был", "head при", "tail вет",
// "word он", "word я". An entry is one bit of the image, named by its bit position; the
// letters are the small Russian letters а to я in LetterCode order (ё counts as е).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary.h"

namespace qlm {

// Bit b of the image is bit b % 8 of byte b / 8; ascending bit positions are image order.
using EntryBit = std::uint32_t;
inline constexpr EntryBit kEntryBitCount = kDictionaryBits;

inline bool has_entry(const Dictionary& dictionary, EntryBit bit) {
    return (dictionary.image[bit >> 3] >> (bit & 7)) & 1;
}
inline void add_entry(Dictionary& dictionary, EntryBit bit) {
    dictionary.image[bit >> 3] = static_cast<std::uint8_t>(dictionary.image[bit >> 3] | (1u << (bit & 7)));
}

// The small letter of a LetterCode, in UTF-8.
std::string_view letter_text(LetterCode code);

// Appends the entry's line, without a line end.
void append_entry_line(std::string& out, EntryBit bit);
std::string entry_line(EntryBit bit);

// What one line of a listing holds.
struct ListingLine {
    enum Kind { Nothing, Entry, Bad } kind = Nothing;  // Nothing: blank or a # comment
    EntryBit bit = 0;
    std::string error;  // for Bad: what is wrong, in English
};

// Reads one line (its line feed taken off; a CR before it is allowed): a kind (quad, word,
// head, tail) and its letters, in either case, with runs of blanks around and between them.
ListingLine parse_listing_line(std::string_view line);

}  // namespace qlm
