// Dictionary entries as lines of text: "quad прив", "word был", "head при", "tail вет",
// "word он", "word я". An entry is one bit of the image, named by its bit position; the
// letters are the small Russian letters а to я in LetterCode order (ё counts as е).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "core/image_bits.h"

namespace qlm {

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
