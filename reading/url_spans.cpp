// The URL rule: its openings, and its end at a blank.
#include "reading/url_spans.h"

#include <array>

#include "reading/markup_scanning.h"

namespace qlm {

namespace {

constexpr std::array<std::string_view, 5> kUrlOpenings{"http://", "https://", "ftp://", "mailto:", "www."};

}  // namespace

std::size_t url_end(std::string_view text, std::size_t at) {
    if (at >= text.size() || !url_may_start_with(text[at])) return at;
    if (at > 0 && is_ascii_alnum(text[at - 1])) return at;
    for (std::string_view opening : kUrlOpenings) {
        if (!starts_with_ignoring_case(text, at, opening)) continue;
        std::size_t end = at + opening.size();
        while (end < text.size() && !is_blank(text[end]) && text[end] != '<') ++end;
        return end;
    }
    return at;
}

}  // namespace qlm
