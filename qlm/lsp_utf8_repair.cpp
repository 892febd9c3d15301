// One pass to find the first bad byte; only from there is the text copied.
#include "qlm/lsp_utf8_repair.h"

#include <string_view>

#include "core/utf8.h"

namespace qlm {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed character at text[at], or 0; in bad, the length of the
// ill-formed subsequence there when there is none (at least 1).
std::size_t character_length(std::string_view text, std::size_t at, std::size_t& bad) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    const Utf8Lead rule = utf8_lead(lead);
    bad = 1;
    if (!rule.valid) return 0;
    for (std::size_t i = 1; i <= rule.continuations; ++i) {
        if (at + i >= text.size()) return 0;
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        const bool fits = i == 1 ? next >= rule.lowest && next <= rule.highest : is_utf8_continuation(next);
        if (!fits) return 0;
        bad = i + 1;
    }
    return rule.continuations + 1u;
}

}  // namespace

std::size_t repair_utf8(std::string& text) {
    const std::string_view view = text;
    std::size_t at = 0;
    std::size_t bad = 0;
    for (std::size_t length; at < view.size() && (length = character_length(view, at, bad)) != 0;) at += length;
    if (at == view.size()) return 0;
    std::string repaired(view.substr(0, at));
    repaired.reserve(view.size() + 16);
    std::size_t replaced = 0;
    while (at < view.size()) {
        const std::size_t length = character_length(view, at, bad);
        if (length != 0) {
            repaired.append(view.substr(at, length));
            at += length;
            continue;
        }
        repaired.append(kReplacement);
        at += bad;
        ++replaced;
    }
    text.swap(repaired);
    return replaced;
}

}  // namespace qlm
