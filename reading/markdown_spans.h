// Markdown (CommonMark with GitHub's URLs) as the judging side reads it: block by block
// for code (fences, indented blocks, with block quotes' markers and list items'
// indentation allowed for), then each paragraph's inline markup: code spans, link
// destinations and labels, autolinks, URLs, HTML (html_spans.h). What is prose is everything
// else, link texts, titles and image descriptions included.
#pragma once

#include <string_view>
#include <vector>

#include "reading/markup_spans.h"

namespace qlm {

std::vector<ByteSpan> markdown_spans(std::string_view text);

}  // namespace qlm
