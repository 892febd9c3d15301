// What the markup scanners share: the list a scanner puts its spans in, a forward search
// that remembers its last answer (so that a stray opener does not send every later one to
// the text's end again), and the few character classes the markups use. The rules of each
// markup are their own scanners'.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "reading/markup_spans.h"

namespace qlm {

// Spans in any order; finished() gives them as markup_spans promises them.
class SpanList {
public:
    void add(std::size_t begin, std::size_t end) {
        if (begin < end) spans_.push_back({begin, end});
    }
    std::vector<ByteSpan> finished(std::size_t text_size) &&;

private:
    std::vector<ByteSpan> spans_;
};

// The first place at or after `from` where needle stands, npos for none; ASCII letters
// matched in any case when asked. Asked again from a later place before that answer, it
// gives the same answer without reading the text again.
class ForwardSearch {
public:
    ForwardSearch(std::string_view needle, bool ignore_case) : needle_(needle), ignore_case_(ignore_case) {}
    std::size_t find(std::string_view text, std::size_t from);

private:
    bool matches_at(std::string_view text, std::size_t at) const;

    std::string_view needle_;
    bool ignore_case_;
    bool searched_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = std::string_view::npos;
};

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// A blank ends a URL and separates a markup's words: space, tab, line ends, form feed.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
constexpr bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The bytes at which a scanner has something to look at: the markup's own characters, and
// with_urls those a URL may start with. Any other byte is passed over at once.
class ByteSet {
public:
    constexpr ByteSet(std::string_view bytes, bool with_urls) {
        for (char c : bytes) set_[static_cast<unsigned char>(c)] = true;
        if (!with_urls) return;
        for (char c : std::string_view("hHfFmMwW")) set_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool has(char c) const { return set_[static_cast<unsigned char>(c)]; }
    // The first place at or after `at`, before end, whose byte is in the set; end for none.
    std::size_t next(std::string_view text, std::size_t at, std::size_t end) const {
        while (at < end && !has(text[at])) ++at;
        return at;
    }

private:
    bool set_[256] = {};
};

// Whether a and b are the same, ASCII letters in any case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Whether text starts at `at` with word, ASCII letters in any case.
bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word);

// The size of the character at text[at]: a well-formed UTF-8 character whole, any other byte
// alone.
std::size_t character_size_at(std::string_view text, std::size_t at);

// Whether a well-formed UTF-8 character of a letter (Latin, Greek or Cyrillic past ASCII)
// stands at text[at]; its size in bytes if so, else 0.
std::size_t utf8_letter_size_at(std::string_view text, std::size_t at);

// Where the line holding text[at] ends: its line feed's place, or the text's end.
std::size_t line_end_from(std::string_view text, std::size_t at);

}  // namespace qlm
