// A small HTML tokenizer, enough to tell markup from text: tags and their attributes read
// strictly, comments and the like, whole elements of code, character references.
#include "reading/html_spans.h"

#include "reading/url_spans.h"

namespace qlm {

namespace {

// The elements whose content is code, never prose; each one's closing tag is searched for
// with its own search, in the same order.
constexpr std::array<std::string_view, 5> kCodeElements{"script", "style", "code", "kbd", "samp"};
constexpr std::array<std::string_view, 5> kCodeElementCloses{"</script", "</style", "</code", "</kbd", "</samp"};

constexpr bool is_name_character(char c) { return is_ascii_alnum(c) || c == '-'; }
constexpr bool is_attribute_start(char c) { return is_ascii_letter(c) || c == '_' || c == ':'; }
constexpr bool is_attribute_character(char c) {
    return is_ascii_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}
constexpr bool is_bare_value_character(char c) {
    return !is_blank(c) && c != '"' && c != '\'' && c != '=' && c != '<' && c != '>' && c != '`';
}

bool is_prose_attribute(std::string_view name) {
    return equal_ignoring_case(name, "alt") || equal_ignoring_case(name, "title");
}

}  // namespace

HtmlMarkup::HtmlMarkup(std::string_view text, SpanList& spans)
    : text_(text),
      spans_(spans),
      element_closes_{ForwardSearch(kCodeElementCloses[0], true), ForwardSearch(kCodeElementCloses[1], true),
                      ForwardSearch(kCodeElementCloses[2], true), ForwardSearch(kCodeElementCloses[3], true),
                      ForwardSearch(kCodeElementCloses[4], true)} {}

std::size_t HtmlMarkup::searched_end(ForwardSearch& search, std::size_t from, std::size_t closer_size) {
    const std::size_t found = search.find(text_, from);
    return found == std::string_view::npos ? std::string_view::npos : found + closer_size;
}

std::size_t HtmlMarkup::comment_end(std::size_t at) {
    const std::size_t body = at + 4;
    // "<!-->" and "<!--->" are whole, empty comments.
    if (body < text_.size() && text_[body] == '>') return body + 1;
    if (body + 1 < text_.size() && text_[body] == '-' && text_[body + 1] == '>') return body + 2;
    const std::size_t end = searched_end(comment_close_, body, 3);
    return end == std::string_view::npos ? text_.size() : end;
}

std::size_t HtmlMarkup::attribute_value_end(std::size_t at, std::size_t limit, ByteSpan& value) const {
    const char first = text_[at];
    if (first == '"' || first == '\'') {
        const std::size_t close = text_.substr(0, limit).find(first, at + 1);
        if (close == std::string_view::npos) return 0;
        value = {at + 1, close};
        return close + 1;
    }
    std::size_t end = at;
    while (end < limit && is_bare_value_character(text_[end])) ++end;
    if (end == at) return 0;
    value = {at, end};
    return end;
}

HtmlMarkup::Tag HtmlMarkup::read_tag(std::size_t at, std::size_t limit) const {
    Tag tag;
    std::size_t p = at + 1;
    if (p < limit && text_[p] == '/') {
        tag.closing = true;
        ++p;
    }
    if (p >= limit || !is_ascii_letter(text_[p])) return {};
    tag.name_begin = p;
    while (p < limit && is_name_character(text_[p])) ++p;
    tag.name_end = p;
    bool quoted = false;  // the last attribute's value was quoted: the next needs no blank before it
    for (;;) {
        const std::size_t blank_start = p;
        while (p < limit && is_blank(text_[p])) ++p;
        if (p >= limit) return {};
        if (text_[p] == '>') {
            tag.end = p + 1;
            return tag;
        }
        if (!tag.closing && text_[p] == '/' && p + 1 < limit && text_[p + 1] == '>') {
            tag.self_closing = true;
            tag.end = p + 2;
            return tag;
        }
        // A closing tag has no attributes; an attribute follows a blank.
        if (tag.closing || (p == blank_start && !quoted) || !is_attribute_start(text_[p])) return {};
        quoted = false;
        const std::size_t name_begin = p;
        while (p < limit && is_attribute_character(text_[p])) ++p;
        const std::string_view name = text_.substr(name_begin, p - name_begin);
        std::size_t after_name = p;
        while (p < limit && is_blank(text_[p])) ++p;
        if (p >= limit || text_[p] != '=') {
            p = after_name;
            continue;
        }
        ++p;
        while (p < limit && is_blank(text_[p])) ++p;
        if (p >= limit) return {};
        ByteSpan value;
        const std::size_t value_end = attribute_value_end(p, limit, value);
        if (value_end == 0) return {};
        quoted = value.end < value_end;
        if (is_prose_attribute(name) && tag.prose_count < tag.prose.size() && value.begin < value.end)
            tag.prose[tag.prose_count++] = value;
        p = value_end;
    }
}

void HtmlMarkup::add_tag_spans(std::size_t at, const Tag& tag) {
    std::size_t from = at;
    for (std::size_t i = 0; i < tag.prose_count; ++i) {
        spans_.add(from, tag.prose[i].begin);
        add_prose_markup_spans(text_, tag.prose[i], *this, spans_);
        from = tag.prose[i].end;
    }
    spans_.add(from, tag.end);
}

// Past a code element's closing tag, or the start tag's end when it has none.
std::size_t HtmlMarkup::element_end(const Tag& tag) {
    if (tag.closing || tag.self_closing) return tag.end;
    const std::string_view name = text_.substr(tag.name_begin, tag.name_end - tag.name_begin);
    for (std::size_t k = 0; k < kCodeElements.size(); ++k) {
        if (!equal_ignoring_case(name, kCodeElements[k])) continue;
        std::size_t from = tag.end;
        for (;;) {
            const std::size_t close = element_closes_[k].find(text_, from);
            if (close == std::string_view::npos) return tag.end;
            const std::size_t after = close + kCodeElementCloses[k].size();
            if (after < text_.size() && is_name_character(text_[after])) {
                from = close + 1;  // </codex is not </code
                continue;
            }
            const std::size_t end = searched_end(angle_close_, after, 1);
            return end == std::string_view::npos ? text_.size() : end;
        }
    }
    return tag.end;
}

std::size_t HtmlMarkup::markup_at(std::size_t at, std::size_t limit) {
    const std::size_t n = text_.size();
    if (starts_with_ignoring_case(text_, at, "<!--")) {
        const std::size_t end = comment_end(at);
        spans_.add(at, end);
        return end;
    }
    std::size_t end = std::string_view::npos;
    if (starts_with_ignoring_case(text_, at, "<![CDATA["))
        end = searched_end(cdata_close_, at + 9, 3);
    else if (at + 2 < n && ((text_[at + 1] == '!' && is_ascii_letter(text_[at + 2])) || text_[at + 1] == '?'))
        end = searched_end(angle_close_, at + 2, 1);
    if (end != std::string_view::npos) {
        spans_.add(at, end);
        return end;
    }
    const Tag tag = read_tag(at, limit);
    if (tag.end == 0) return at;
    const std::size_t whole = element_end(tag);
    if (whole > tag.end)
        spans_.add(at, whole);
    else
        add_tag_spans(at, tag);
    return whole;
}

std::size_t HtmlMarkup::character_reference_end(std::size_t at) const {
    const std::size_t n = text_.size();
    std::size_t p = at + 1;
    std::size_t longest = 32;
    bool (*digit)(char) = [](char c) { return is_ascii_alnum(c); };
    if (p < n && text_[p] == '#') {
        ++p;
        if (p < n && (text_[p] == 'x' || text_[p] == 'X')) {
            ++p;
            digit = [](char c) { return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f'); };
            longest = 6;
        } else {
            digit = [](char c) { return is_ascii_digit(c); };
            longest = 7;
        }
    } else if (p >= n || !is_ascii_letter(text_[p])) {
        return at;
    }
    const std::size_t first = p;
    while (p < n && p - first < longest && digit(text_[p])) ++p;
    if (p == first || p >= n || text_[p] != ';') return at;
    return p + 1;
}

void add_prose_markup_spans(std::string_view text, ByteSpan prose, const HtmlMarkup& html, SpanList& spans) {
    constexpr ByteSet kMarkup("&", true);
    for (std::size_t p = kMarkup.next(text, prose.begin, prose.end); p < prose.end;
         p = kMarkup.next(text, p, prose.end)) {
        std::size_t end = text[p] == '&' ? html.character_reference_end(p) : url_end(text, p);
        end = std::min(end, prose.end);
        if (end > p) {
            spans.add(p, end);
            p = end;
        } else {
            ++p;
        }
    }
}

std::vector<ByteSpan> html_spans(std::string_view text) {
    SpanList spans;
    HtmlMarkup html(text, spans);
    const std::size_t n = text.size();
    constexpr ByteSet kMarkup("<&", true);
    for (std::size_t p = kMarkup.next(text, 0, n); p < n; p = kMarkup.next(text, p, n)) {
        std::size_t end = p;
        if (text[p] == '<')
            end = html.markup_at(p, n);
        else if (text[p] == '&')
            end = html.character_reference_end(p);
        else
            end = url_end(text, p);
        if (end == p) {
            ++p;
            continue;
        }
        if (text[p] != '<') spans.add(p, end);
        p = end;
    }
    return std::move(spans).finished(n);
}

}  // namespace qlm
