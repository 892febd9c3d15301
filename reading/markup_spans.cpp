// Each markup to its scanner.
#include "reading/markup_spans.h"

#include "reading/html_spans.h"
#include "reading/latex_spans.h"
#include "reading/markdown_spans.h"

namespace qlm {

// Hands the text unchanged to the scanner of its markup and returns that scanner's spans; plain
// text reaches no scanner and gets the empty list.
std::vector<ByteSpan> markup_spans(std::string_view text, MarkupLanguage language) {
    switch (language) {
        case MarkupLanguage::Markdown: return markdown_spans(text);
        case MarkupLanguage::Latex: return latex_spans(text);
        case MarkupLanguage::Html: return html_spans(text);
        case MarkupLanguage::Plain: break;
    }
    return {};
}

}  // namespace qlm
