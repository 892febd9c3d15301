// The text form of a dictionary: `qlm list` writes every entry, one a line, in image order;
// `qlm import` reads such lines, in any order, back into an image.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "qlm/output.h"

namespace qlm {

// Every entry of the dictionary as its line, in image order: the QuadTable, the three
// TripleTables (whole words, heads, tails), the PairTable, the SingleSet; within a set in
// LetterCode order.
void write_listing(const Dictionary& dictionary, Output& output);

// Adds the entries of listing lines to a dictionary, line by line, and stops at the first
// bad one.
class ListingParser {
public:
    explicit ListingParser(Dictionary& dictionary) : dictionary_(dictionary) {}

    // One line without its line feed; false when it is bad (error() says why).
    bool add_line(std::string_view line);
    // Lines taken so far, the bad one included.
    std::size_t line_number() const { return line_number_; }
    const std::string& error() const { return error_; }

private:
    Dictionary& dictionary_;
    std::size_t line_number_ = 0;
    std::string error_;
};

// The lines of a whole text ('\n' ends a line; a last line without one counts too).
bool parse_listing(std::string_view text, ListingParser& parser);

}  // namespace qlm
