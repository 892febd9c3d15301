// A word memory as lines of text, the form that `qlm words list` writes and `qlm words
// import` reads back: one form a line, UTF-8, its fields separated by tabs:
//
//   FORM<TAB>COUNT<TAB>CAPITALISED            a form of the texts
//   FORM<TAB>COUNT<TAB>CAPITALISED<TAB>own    one of the user's own words
//
// FORM is 1 to kLongestForm small Russian letters (ё kept as written), COUNT how often it
// occurred, CAPITALISED how many of those were written with a capital that says something
// (at most COUNT); COUNT is 0 for an own word alone. Lines are written in the memory's order;
// they are read in any order, each form once, blank lines and lines beginning with '#' left
// out. What the counts mean is core/word_counts.h's; the file the memory lives in is
// core/word_memory_file.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/word_counts.h"

namespace qlm {

// Appends the entry's line, with its line feed.
void append_word_line(std::string& out, const FormEntry& entry);

// Reads a list line by line into counts.
class WordListReader {
public:
    // One line, its line feed taken off (a CR before it is allowed). False when the line is
    // bad: error() says why, and the line adds nothing.
    bool add_line(std::string_view line);

    // The number of the line read last, from 1.
    std::uint64_t line_number() const { return line_number_; }
    const std::string& error() const { return error_; }
    const WordCounts& counts() const { return counts_; }
    WordCounts& counts() { return counts_; }

private:
    bool fail(std::string message);

    WordCounts counts_;
    std::uint64_t line_number_ = 0;
    std::string error_;
};

}  // namespace qlm
