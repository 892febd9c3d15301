// One pass to find the first bad byte; only when there is one is the text copied.
#include "qlm/lsp_utf8_repair.h"

#include <cstdint>
#include <cstring>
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

// Where the well-formed start of text from `at` ends: the first bad byte, or the end. Runs of
// ASCII are taken eight bytes at a time and two-byte characters (Cyrillic) at once, since
// every message, a whole document's among them, is read through here.
std::size_t well_formed_until(std::string_view text, std::size_t at) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t bad = 0;
    while (at < text.size()) {
        std::uint64_t word;
        if (at + sizeof word <= text.size()) {
            std::memcpy(&word, bytes + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                at += sizeof word;
                continue;
            }
        }
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
        } else if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && is_utf8_continuation(bytes[at + 1])) {
            at += 2;
        } else {
            const std::size_t length = character_length(text, at, bad);
            if (length == 0) return at;
            at += length;
        }
    }
    return at;
}

}  // namespace

std::size_t repair_utf8(std::string& text) {
    const std::string_view view = text;
    std::size_t at = well_formed_until(view, 0);
    if (at == view.size()) return 0;
    std::string repaired;
    repaired.reserve(view.size() + 16);
    std::size_t replaced = 0;
    for (std::size_t good = 0;; good = at, at = well_formed_until(view, at)) {
        repaired.append(view.substr(good, at - good));
        if (at == view.size()) break;
        std::size_t bad = 0;
        character_length(view, at, bad);
        repaired.append(kReplacement);
        at += bad;
        ++replaced;
    }
    text.swap(repaired);
    return replaced;
}

}  // namespace qlm
