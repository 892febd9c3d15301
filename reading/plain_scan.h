// Reading text lines and finding in each the letter combinations the dictionary keeps.
// A line is never cut into words: every position is tested by six fixed tests, looking at its
// neighbours, at the line's first and last non-blank characters, and at whether the line
// continues a word that a hyphen broke at the end of the line before.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/dictionary.h"
#include "reading/pieces.h"

namespace qlm {

inline constexpr long kNoPosition = -1;

// Reads the next line (at most 254 characters, its line feed included) into buffer and strips
// the line end; false when nothing more can be read.
bool read_text_line(std::FILE* text_file, char* buffer);

constexpr bool is_punctuation_mark(unsigned char c) {
    return c == ';' || c == ':' || c == ',' || c == '!' || c == ')' || c == '?';
}
constexpr bool is_word_delimiter(unsigned char c) {
    if (c == 0 || is_punctuation_mark(c)) return true;
    switch (c) {
        case ' ': case '\t': case '"': case '\'': case '(': case '.':
        case '-': case '_': case '\\': case '/': case '`': case '~':
            return true;
        default:
            return false;
    }
}

// The first position that is neither a space nor a tab (the end of the line when none is).
std::size_t skip_blanks(const char* line);
// The last position that is not a space (a tab counts), or kNoPosition.
long last_non_blank(const char* line);
// None of the n - 1 characters after the one at text is a capital.
bool no_capital_after_first(const char* text, unsigned n);
// The line before ended in a hyphen right after a letter, with nothing but spaces behind it.
bool line_continued(const char* previous_line);

// One line under test, with what its tests need to know about it as a whole.
class LineView {
public:
    LineView(const char* line, bool continued);
    bool is_word_head(std::size_t i) const;
    bool is_word_tail(std::size_t i) const;
    bool is_whole_word(std::size_t i, unsigned n) const;
    bool is_one_letter_word(std::size_t i) const;
    std::size_t length() const { return length_; }

private:
    // The character at i, or the end of the line for any position at or past it.
    unsigned char at(std::size_t i) const {
        return i < length_ ? static_cast<unsigned char>(line_[i]) : 0;
    }
    bool word_start(std::size_t i) const { return i == 0 || is_word_delimiter(at(i - 1)); }
    bool continuation_start(std::size_t i) const { return continued_ && i == first_; }
    bool no_inner_capital(std::size_t i, unsigned n) const;

    const char* line_;
    std::size_t length_;
    std::size_t first_;  // F: skip_blanks
    long last_;          // E: last_non_blank
    bool continued_;
};

// Records the combinations of current_line, with previous_line as the line before it.
void scan_line(RecordState& state, const char* current_line, const char* previous_line);

}  // namespace qlm
