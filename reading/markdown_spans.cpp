// A line-by-line block scanner and a left-to-right inline scanner over each paragraph, in
// the order of the text. It keeps to what decides where code and markup lie; emphasis,
// headings and tables are prose and their marks are no letters.
#include "reading/markdown_spans.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "reading/html_spans.h"
#include "reading/markup_scanning.h"
#include "reading/url_spans.h"

namespace qlm {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// How far a link's destination or label is looked for: past it, the brackets are text.
constexpr std::size_t kLongestDestination = 4096;
constexpr std::size_t kLongestLabel = 999;

// The backtick runs of a paragraph, each with the next run of the same length after it:
// the closer of a code span that opens with it.
class BacktickRuns {
public:
    void index(std::string_view text, std::size_t begin, std::size_t end) {
        runs_.clear();
        for (std::size_t p = begin; p < end;) {
            const void* tick = std::memchr(text.data() + p, '`', end - p);
            if (tick == nullptr) break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(tick) - text.data());
            std::size_t stop = at;
            while (stop < end && text[stop] == '`') ++stop;
            runs_.push_back({at, stop - at, npos});
            p = stop;
        }
        order_.resize(runs_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return runs_[a].length != runs_[b].length ? runs_[a].length < runs_[b].length : a < b;
        });
        for (std::size_t k = 0; k + 1 < order_.size(); ++k)
            if (runs_[order_[k]].length == runs_[order_[k + 1]].length) runs_[order_[k]].closer = order_[k + 1];
        cursor_ = 0;
    }

    struct Run {
        std::size_t at;
        std::size_t length;
        std::size_t closer;  // the index of the closing run, npos for none
    };
    // The run that holds place p; asked in the order of the text.
    const Run& run_at(std::size_t p) {
        while (runs_[cursor_].at + runs_[cursor_].length <= p) ++cursor_;
        return runs_[cursor_];
    }
    const Run& run(std::size_t index) const { return runs_[index]; }

private:
    std::vector<Run> runs_;
    std::vector<std::size_t> order_;
    std::size_t cursor_ = 0;
};

struct Fence {
    char mark;
    std::size_t length;
    std::size_t begin;      // where its code's span begins
    std::size_t container;  // the list item's indentation it stands in
};

struct Indentation {
    std::size_t first;   // the first byte that is no space or tab
    std::size_t column;  // its column, a tab reaching the next multiple of 4
};

Indentation indentation_from(std::string_view text, std::size_t at, std::size_t end, std::size_t column) {
    while (at < end && (text[at] == ' ' || text[at] == '\t')) {
        column = text[at] == '\t' ? (column / 4 + 1) * 4 : column + 1;
        ++at;
    }
    return {at, column};
}

bool blank_from(std::string_view text, std::size_t at, std::size_t end) {
    for (; at < end; ++at)
        if (!is_blank(text[at])) return false;
    return true;
}

class MarkdownScanner {
public:
    explicit MarkdownScanner(std::string_view text) : text_(text), html_(text, spans_) {}

    std::vector<ByteSpan> spans() && {
        const std::size_t n = text_.size();
        for (std::size_t line = 0; line < n;) {
            const std::size_t end = line_end_from(text_, line);
            read_line(line, end, end < n ? end + 1 : n);
            line = end < n ? end + 1 : n;
        }
        if (fence_) spans_.add(fence_->begin, n);
        flush_paragraph();
        return std::move(spans_).finished(n);
    }

private:
    // Blocks.
    void read_line(std::size_t line, std::size_t end, std::size_t next);
    std::size_t after_quote_markers(std::size_t line, std::size_t end) const;
    std::size_t list_marker_end(std::size_t at, std::size_t end) const;
    std::optional<Fence> fence_opening(std::size_t at, std::size_t end) const;
    bool closes_fence(std::size_t at, std::size_t end) const;
    bool is_heading(std::size_t at, std::size_t end) const;
    std::size_t reference_definition_end(std::size_t at, std::size_t end) const;
    void add_to_paragraph(std::size_t begin, std::size_t next);
    void flush_paragraph();

    // Inlines.
    void read_inlines(std::size_t begin, std::size_t end);
    std::size_t code_span_end(std::size_t at);
    std::size_t autolink_end(std::size_t at, std::size_t end) const;
    std::size_t destination_end(std::size_t at, std::size_t end) const;
    std::size_t label_end(std::size_t at, std::size_t end) const;

    std::string_view text_;
    SpanList spans_;
    HtmlMarkup html_;
    BacktickRuns runs_;
    std::vector<std::size_t> list_indents_;  // the open list items' content columns
    std::optional<Fence> fence_;
    bool paragraph_ = false;  // the line before was a paragraph's
    std::size_t paragraph_begin_ = npos;
    std::size_t paragraph_end_ = 0;
};

std::size_t MarkdownScanner::after_quote_markers(std::size_t line, std::size_t end) const {
    std::size_t p = line;
    for (;;) {
        const Indentation ahead = indentation_from(text_, p, end, 0);
        if (ahead.column > 3 || ahead.first >= end || text_[ahead.first] != '>') return p;
        p = ahead.first + 1;
        if (p < end && text_[p] == ' ') ++p;
    }
}

std::size_t MarkdownScanner::list_marker_end(std::size_t at, std::size_t end) const {
    std::size_t p = at;
    if (p < end && (text_[p] == '-' || text_[p] == '*' || text_[p] == '+')) {
        ++p;
    } else {
        while (p < end && p - at < 9 && is_ascii_digit(text_[p])) ++p;
        if (p == at || p >= end || (text_[p] != '.' && text_[p] != ')')) return 0;
        ++p;
    }
    return p >= end || text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r' ? p : 0;
}

std::optional<Fence> MarkdownScanner::fence_opening(std::size_t at, std::size_t end) const {
    if (at >= end || (text_[at] != '`' && text_[at] != '~')) return std::nullopt;
    const char mark = text_[at];
    std::size_t p = at;
    while (p < end && text_[p] == mark) ++p;
    if (p - at < 3) return std::nullopt;
    // A backtick fence's information (the language) holds no backtick.
    if (mark == '`' && std::memchr(text_.data() + p, '`', end - p) != nullptr) return std::nullopt;
    return Fence{mark, p - at, at, 0};
}

bool MarkdownScanner::closes_fence(std::size_t at, std::size_t end) const {
    std::size_t p = at;
    while (p < end && text_[p] == fence_->mark) ++p;
    return p - at >= fence_->length && blank_from(text_, p, end);
}

bool MarkdownScanner::is_heading(std::size_t at, std::size_t end) const {
    std::size_t p = at;
    while (p < end && p - at < 7 && text_[p] == '#') ++p;
    return p > at && p - at <= 6 && (p >= end || is_blank(text_[p]));
}

// [label]: destination, on one line; gives the destination's end, or 0.
std::size_t MarkdownScanner::reference_definition_end(std::size_t at, std::size_t end) const {
    const std::size_t close = label_end(at, end);
    if (close == 0 || close - at <= 2 || close >= end || text_[close] != ':') return 0;
    const Indentation gap = indentation_from(text_, close + 1, end, 0);
    std::size_t p = gap.first;
    if (p >= end || is_blank(text_[p])) return 0;
    if (text_[p] == '<') {
        const std::size_t angle = text_.substr(0, end).find('>', p);
        if (angle == npos) return 0;
        p = angle + 1;
    } else {
        while (p < end && !is_blank(text_[p])) ++p;
    }
    return p;
}

void MarkdownScanner::add_to_paragraph(std::size_t begin, std::size_t next) {
    if (paragraph_begin_ == npos) paragraph_begin_ = begin;
    paragraph_end_ = next;
}

void MarkdownScanner::flush_paragraph() {
    if (paragraph_begin_ != npos) read_inlines(paragraph_begin_, paragraph_end_);
    paragraph_begin_ = npos;
}

void MarkdownScanner::read_line(std::size_t line, std::size_t end, std::size_t next) {
    const std::size_t content = after_quote_markers(line, end);
    const Indentation indent = indentation_from(text_, content, end, 0);
    if (fence_) {
        if (indent.column < fence_->container + 4 && closes_fence(indent.first, end)) {
            spans_.add(fence_->begin, end);
            fence_.reset();
        }
        return;
    }
    if (blank_from(text_, indent.first, end)) {
        flush_paragraph();
        paragraph_ = false;
        return;
    }
    std::size_t first = indent.first;
    std::size_t marker = list_marker_end(first, end);
    // A line of a paragraph that is no list item nor fence continues it, however indented.
    const bool lazy = paragraph_ && marker == 0 && !fence_opening(first, end);
    while (!list_indents_.empty() && indent.column < list_indents_.back() && !lazy) list_indents_.pop_back();
    const std::size_t container = list_indents_.empty() ? 0 : list_indents_.back();
    const std::size_t column = indent.column >= container ? indent.column - container : 0;
    if (column >= 4) {
        if (paragraph_) {
            add_to_paragraph(line, next);
        } else {
            flush_paragraph();
            spans_.add(first, end);
        }
        return;
    }
    if (marker != 0) {
        flush_paragraph();
        paragraph_ = false;
        const std::size_t marker_column = indent.column + (marker - first);
        const Indentation item = indentation_from(text_, marker, end, marker_column);
        const bool indented_code = item.column - marker_column > 4;
        list_indents_.push_back(item.first >= end || indented_code ? marker_column + 1 : item.column);
        first = indented_code ? marker + 1 : item.first;
        if (first >= end) return;
    }
    if (std::optional<Fence> fence = fence_opening(first, end)) {
        flush_paragraph();
        paragraph_ = false;
        fence->container = list_indents_.empty() ? 0 : list_indents_.back();
        fence_ = fence;
        return;
    }
    if (!paragraph_ && text_[first] == '[') {
        if (const std::size_t definition = reference_definition_end(first, end)) {
            flush_paragraph();
            spans_.add(first, definition);
            add_to_paragraph(definition, next);  // the title
            flush_paragraph();
            return;
        }
    }
    if (!paragraph_) flush_paragraph();
    add_to_paragraph(line, next);
    paragraph_ = true;
    if (is_heading(first, end)) {
        flush_paragraph();
        paragraph_ = false;
    }
}

void MarkdownScanner::read_inlines(std::size_t begin, std::size_t end) {
    const bool ticks = std::memchr(text_.data() + begin, '`', end - begin) != nullptr;
    if (ticks) runs_.index(text_, begin, end);
    std::size_t open_brackets = 0;
    constexpr ByteSet kMarkup("\\`<&[]", true);
    for (std::size_t p = kMarkup.next(text_, begin, end); p < end; p = kMarkup.next(text_, p, end)) {
        const char c = text_[p];
        std::size_t after = p;
        bool skipped = true;  // [p, after) is not prose
        switch (c) {
            case '\\':
                p += p + 1 < end && is_ascii_punctuation(text_[p + 1]) ? 2 : 1;
                continue;
            case '`':
                after = code_span_end(p);
                skipped = after > p;
                if (!skipped) after = runs_.run_at(p).at + runs_.run_at(p).length;
                break;
            case '<':
                after = autolink_end(p, end);
                if (after == p) {
                    after = html_.markup_at(p, end);  // adds its own spans
                    skipped = false;
                }
                break;
            case '&':
                after = html_.character_reference_end(p);
                break;
            case '[':
                ++open_brackets;
                break;
            case ']':
                if (open_brackets == 0) break;
                --open_brackets;
                if (p + 1 < end && text_[p + 1] == '(')
                    after = destination_end(p + 1, end);
                else if (p + 1 < end && text_[p + 1] == '[')
                    after = label_end(p + 1, end);
                if (after == 0) after = p;
                if (after > p) spans_.add(p + 1, after);
                skipped = false;
                break;
            default:
                after = url_end(text_, p);
                break;
        }
        if (after <= p) {
            ++p;
            continue;
        }
        if (skipped) spans_.add(p, after);
        p = after;
    }
}

// At the start of a backtick run: past the code span it opens, or at itself.
std::size_t MarkdownScanner::code_span_end(std::size_t at) {
    const BacktickRuns::Run& run = runs_.run_at(at);
    if (run.at != at || run.closer == npos) return at;
    const BacktickRuns::Run& closer = runs_.run(run.closer);
    return closer.at + closer.length;
}

// <scheme:anything> or <name@host>, on one line; gives its end, or `at`.
std::size_t MarkdownScanner::autolink_end(std::size_t at, std::size_t end) const {
    std::size_t p = at + 1;
    auto scheme_character = [](char c) { return is_ascii_alnum(c) || c == '+' || c == '.' || c == '-'; };
    auto mail_character = [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || is_ascii_alnum(c) || (c != '<' && c != '>' && c != '@' && c != '(' && c != ')' && c != ',' &&
                                     c != ';' && c != ':' && c != '\\' && c != '"' && c != '[' && c != ']' &&
                                     is_ascii_punctuation(c));
    };
    if (p < end && is_ascii_letter(text_[p])) {
        std::size_t q = p + 1;
        while (q < end && q - p <= 32 && scheme_character(text_[q])) ++q;
        if (q < end && text_[q] == ':' && q - p >= 2) {
            ++q;
            while (q < end && !is_blank(text_[q]) && text_[q] != '<' && text_[q] != '>' &&
                   static_cast<unsigned char>(text_[q]) >= 0x20)
                ++q;
            return q < end && text_[q] == '>' ? q + 1 : at;
        }
    }
    std::size_t q = p;
    while (q < end && q - p < 256 && mail_character(text_[q])) ++q;
    if (q == p || q >= end || text_[q] != '@') return at;
    const std::size_t host = ++q;
    while (q < end && q - host < 256 &&
           (static_cast<unsigned char>(text_[q]) >= 0x80 || is_ascii_alnum(text_[q]) || text_[q] == '-' || text_[q] == '.'))
        ++q;
    return q > host && q < end && text_[q] == '>' ? q + 1 : at;
}

// At the "(" after a link's text: the end of its destination (the title after it is prose),
// or 0 when what follows is no destination.
std::size_t MarkdownScanner::destination_end(std::size_t at, std::size_t end) const {
    const std::size_t limit = std::min(end, at + kLongestDestination);
    std::size_t p = indentation_from(text_, at + 1, limit, 0).first;
    if (p < limit && text_[p] == '\r') ++p;
    if (p < limit && text_[p] == '\n') p = indentation_from(text_, p + 1, limit, 0).first;
    std::size_t destination = p;
    if (p < limit && text_[p] == '<') {
        for (++p; p < limit && text_[p] != '>' && text_[p] != '<' && text_[p] != '\n'; ++p)
            if (text_[p] == '\\') ++p;
        if (p >= limit || text_[p] != '>') return 0;
        destination = p + 1;
    } else {
        std::size_t depth = 0;
        for (; p < limit; ++p) {
            const char c = text_[p];
            if (is_blank(c) || static_cast<unsigned char>(c) < 0x20) break;
            if (c == '\\' && p + 1 < limit) {
                ++p;
            } else if (c == '(') {
                if (++depth > 32) return 0;
            } else if (c == ')') {
                if (depth == 0) break;
                --depth;
            }
        }
        if (depth != 0) return 0;
        destination = p;
    }
    std::size_t q = destination;
    while (q < limit && is_blank(text_[q])) ++q;
    if (q >= limit) return 0;
    const bool title = q > destination && (text_[q] == '"' || text_[q] == '\'' || text_[q] == '(');
    return text_[q] == ')' || title ? destination : 0;
}

// At a "[": past the "]" that closes it as a label (no "[" inside, at most 999 characters
// between), or 0.
std::size_t MarkdownScanner::label_end(std::size_t at, std::size_t end) const {
    const std::size_t limit = std::min(end, at + kLongestLabel + 2);
    for (std::size_t p = at + 1; p < limit; ++p) {
        const char c = text_[p];
        if (c == '\\') {
            ++p;
        } else if (c == '[') {
            return 0;
        } else if (c == ']') {
            return p + 1;
        }
    }
    return 0;
}

}  // namespace

std::vector<ByteSpan> markdown_spans(std::string_view text) { return MarkdownScanner(text).spans(); }

}  // namespace qlm
