// The line reader and the six position tests of the scanner.
#include "reading/plain_scan.h"

#include <cstring>
#include <utility>

#include "core/letters.h"

namespace qlm {

bool read_text_line(std::FILE* text_file, char* buffer) {
    std::size_t count = 0;
    while (count < kPieceLength) {
        int c = getc_unlocked(text_file);
        if (c == EOF) break;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (count == 0 || std::ferror(text_file)) return false;
    buffer[count] = '\0';
    while (count > 0 && (buffer[count - 1] == '\n' || buffer[count - 1] == '\r')) buffer[--count] = '\0';
    return true;
}

std::size_t skip_blanks(const char* line) {
    std::size_t i = 0;
    while (line[i] == ' ' || line[i] == '\t') ++i;
    return i;
}

long last_non_blank(const char* line) {
    long last = kNoPosition;
    for (long i = 0; line[i] != '\0'; ++i)
        if (line[i] != ' ') last = i;
    return last;
}

bool no_capital_after_first(const char* text, unsigned n) {
    // The end of the line is no capital, and nothing behind it is looked at.
    for (unsigned k = 1; k < n && text[k - 1] != '\0'; ++k)
        if (is_cyrillic_capital(text + k)) return false;
    return true;
}

bool line_continued(const char* previous_line) {
    long last = last_non_blank(previous_line);
    return last > 0 && previous_line[last] == '-' && is_cyrillic_letter(previous_line + last - 1);
}

LineView::LineView(const char* line, bool continued)
    : line_(line),
      length_(std::strlen(line)),
      first_(skip_blanks(line)),
      last_(last_non_blank(line)),
      continued_(continued) {}

bool LineView::no_inner_capital(std::size_t i, unsigned n) const {
    for (unsigned k = 1; k < n; ++k)
        if (is_cyrillic_capital(at(i + k))) return false;
    return true;
}

bool LineView::is_word_head(std::size_t i) const {
    unsigned char fourth = at(i + 3);
    bool broken_after_three = fourth == '-' && static_cast<long>(i + 3) == last_;
    return !continuation_start(i) && word_start(i) &&
           (is_cyrillic_letter(fourth) || broken_after_three) && no_inner_capital(i, 3);
}

bool LineView::is_word_tail(std::size_t i) const {
    unsigned char next = at(i + 3);
    bool letter_before = i > 0 && is_cyrillic_letter(at(i - 1));
    return (continuation_start(i) || letter_before) && is_word_delimiter(next) && next != '-' &&
           no_inner_capital(i, 3);
}

bool LineView::is_whole_word(std::size_t i, unsigned n) const {
    unsigned char next = at(i + n);
    bool broken_at_line_end =
        next == '-' && static_cast<long>(i + n) == last_ && is_cyrillic_letter(at(i + n - 1));
    return word_start(i) && !continuation_start(i) && is_word_delimiter(next) && next != '.' &&
           !broken_at_line_end && no_inner_capital(i, n);
}

bool LineView::is_one_letter_word(std::size_t i) const {
    unsigned char next = at(i + 1);
    return is_cyrillic_small(at(i)) && (i == 0 || at(i - 1) == ' ') && (next == ' ' || next == 0);
}

void scan_line(RecordState& state, const char* current_line, const char* previous_line) {
    LineView line(current_line, line_continued(previous_line));
    for (std::size_t i = 0; i < line.length(); ++i) {
        const char* text = current_line + i;
        // Every combination starts with a letter, so nothing can be recorded from here.
        if (!is_cyrillic_letter(text)) continue;
        if (no_capital_after_first(text, 4)) record_quad(state, text);
        if (line.is_word_head(i)) record_triple(state, text, WordHead);
        if (line.is_word_tail(i)) record_triple(state, text, WordTail);
        if (line.is_whole_word(i, 3)) record_triple(state, text, WholeWord);
        if (line.is_whole_word(i, 2)) record_pair(state, text);
        if (line.is_one_letter_word(i)) record_single(state, text);
    }
}

}  // namespace qlm
