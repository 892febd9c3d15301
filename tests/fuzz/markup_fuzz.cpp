// Fuzzes the markup scanners with any bytes as a text, the first byte choosing the markup:
// the spans are sorted, apart, not empty and within the text (read from a buffer of exactly
// its size), never cut a character that the text writes in well-formed UTF-8, come out the
// same on a second reading, and the prose copy differs from the text only by spaces inside
// them, its line ends kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/markup_scanning.h"
#include "reading/markup_spans.h"
#include "reading/prose_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Where the characters of the text begin, a byte that begins no well-formed character
// standing for itself.
std::vector<bool> character_starts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    for (std::size_t at = 0; at < text.size(); at += qlm::character_size_at(text, at)) starts[at] = true;
    starts[text.size()] = true;
    return starts;
}

void check_spans(std::string_view text, const std::vector<qlm::ByteSpan>& spans) {
    const std::vector<bool> starts = character_starts(text);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        FUZZ_CHECK(spans[i].begin < spans[i].end);
        FUZZ_CHECK(spans[i].end <= text.size());
        FUZZ_CHECK(i == 0 || spans[i - 1].end < spans[i].begin);
        FUZZ_CHECK(starts[spans[i].begin]);
        FUZZ_CHECK(starts[spans[i].end]);
    }
}

void check_prose_copy(std::string_view text, const std::vector<qlm::ByteSpan>& spans, const std::string& prose) {
    FUZZ_CHECK(prose.size() == text.size());
    std::size_t next = 0;  // the first span that does not end before the byte in hand
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (next < spans.size() && spans[next].end <= i) ++next;
        const bool inside = next < spans.size() && spans[next].begin <= i;
        const bool line_end = text[i] == '\n' || text[i] == '\r';
        FUZZ_CHECK(prose[i] == (inside && !line_end ? ' ' : text[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto language = static_cast<qlm::MarkupLanguage>(data[0] % 4);
    const fuzz::ExactBuffer text(fuzz::as_text(data + 1, size - 1));

    const std::vector<qlm::ByteSpan> spans = qlm::markup_spans(text.view(), language);
    check_spans(text.view(), spans);
    FUZZ_CHECK(language != qlm::MarkupLanguage::Plain || spans.empty());
    FUZZ_CHECK(qlm::markup_spans(text.view(), language) == spans);
    check_prose_copy(text.view(), spans, qlm::prose_copy(text.view(), language));
    return 0;
}
