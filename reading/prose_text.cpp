// Blanking the spans in place.
#include "reading/prose_text.h"

#include <algorithm>

namespace qlm {

void blank_spans(std::string& text, std::span<const ByteSpan> spans) {
    for (const ByteSpan& span : spans) {
        const std::size_t end = std::min(span.end, text.size());
        for (std::size_t i = std::min(span.begin, end); i < end; ++i)
            if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
    }
}

std::string prose_copy(std::string_view text, MarkupLanguage language) {
    std::string copy(text);
    if (language != MarkupLanguage::Plain) blank_spans(copy, markup_spans(text, language));
    return copy;
}

}  // namespace qlm
