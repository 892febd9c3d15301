// The scanners' common ground: the span list's ordering, the remembering search, characters.
#include "reading/markup_scanning.h"

#include <cstring>

#include "core/utf8.h"

namespace qlm {

// Puts the spans a scanner collected in order and joins them, and answers questions about one
// place in a text: where a needle next stands, whether a word or letter stands there, where its
// line ends. ForwardSearch keeps its last answer without noting which text it came from, so one
// object serves one text. The two functions that size a character read text[at] at once and need a
// position inside the text.
std::vector<ByteSpan> SpanList::finished(std::size_t text_size) && {
    // The scanners add their spans nearly in order; a span inside another (markup within an
    // element's content) is what sorting is there for.
    auto by_begin = [](const ByteSpan& a, const ByteSpan& b) { return a.begin < b.begin; };
    if (!std::is_sorted(spans_.begin(), spans_.end(), by_begin)) std::sort(spans_.begin(), spans_.end(), by_begin);
    std::vector<ByteSpan> merged;
    merged.reserve(spans_.size());
    // In a text of 12 bytes {0,5}, {5,8} and {7,20} come out as {0,12}: the second touches the
    // first, the third overlaps and is cut at the text's end.
    for (ByteSpan span : spans_) {
        span.end = std::min(span.end, text_size);
        if (span.begin >= span.end) continue;
        if (!merged.empty() && span.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

bool ForwardSearch::matches_at(std::string_view text, std::size_t at) const {
    if (text.size() - at < needle_.size()) return false;
    for (std::size_t i = 0; i < needle_.size(); ++i) {
        const char c = text[at + i];
        if (ignore_case_ ? ascii_lower(c) != ascii_lower(needle_[i]) : c != needle_[i]) return false;
    }
    return true;
}

std::size_t ForwardSearch::find(std::string_view text, std::size_t from) {
    // The answer holds from where the search began up to the place found, or to the end when
    // nothing was. After a search from 3 that found 40, asking from 10 gives 40 at once; 41, or 2,
    // reads again.
    if (searched_ && from >= from_ && (found_ == std::string_view::npos || from <= found_)) return found_;
    searched_ = true;
    from_ = from;
    found_ = std::string_view::npos;
    if (needle_.empty() || from >= text.size()) return found_;
    const char first = needle_[0];
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c != first && !(ignore_case_ && ascii_lower(c) == ascii_lower(first))) continue;
        if (matches_at(text, at)) {
            found_ = at;
            break;
        }
    }
    return found_;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ignoring_case(a, 0, b);
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word) {
    // The position is checked first because the unsigned subtraction would wrap round past the
    // end.
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(text[at + i]) != ascii_lower(word[i])) return false;
    return true;
}

std::size_t character_size_at(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
    std::size_t length = 0;
    decode_utf8(text.substr(at), length);
    // Bytes that do not decode count as one, so a scanner stepping by this size still moves on.
    return length == 0 ? 1 : length;
}

std::size_t utf8_letter_size_at(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) return 0;
    std::size_t length = 0;
    const char32_t c = decode_utf8(text.substr(at), length);
    if (length == 0) return 0;
    // The multiplication and division signs sit among the Latin letters and are left out.
    const bool latin = c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7;
    const bool greek_or_cyrillic = c >= 0x0370 && c <= 0x052F;
    return latin || greek_or_cyrillic ? length : 0;
}

std::size_t line_end_from(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    const void* feed = std::memchr(text.data() + at, '\n', text.size() - at);
    return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
}

}  // namespace qlm
