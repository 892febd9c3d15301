// The parts of a text that are not prose in its markup: code, markup, URLs, keys, comments
// and math, as byte ranges of the text, so that a judge reads only the prose. Each markup has
// its own small scanner (markdown_spans.h, latex_spans.h, html_spans.h) over the source
// bytes; what they share is url_spans.h's and markup_scanning.h's. How a judge reads the text
// without the spans while keeping its positions is prose_text.h's.
//
// The scanners are the project's own rather than a Markdown library's: a span here is an
// exact byte range of the source (a Markdown library gives block positions and loses the
// inline ones), the three markups follow one rule for URLs, tags and positions, and the
// reading rules stay free of dependencies, as a plug-in links them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "reading/markup_language.h"

namespace qlm {

// Bytes [begin, end) of a text.
struct ByteSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// The byte ranges of the whole text that are not prose in the markup, sorted, disjoint, not
// touching one another, none empty, and within the text; none for plain text. The text's
// bytes are UTF-8 or code page 866 (the markup's characters are ASCII in both, and a
// Cyrillic name is read as UTF-8 only); a span never begins or ends inside a well-formed
// UTF-8 character. Any bytes are taken, and the time grows with the text's length
// (bounded look-ahead for an argument's or a link's end); nothing is read outside it.
//
// Not prose:
//   Markdown: fenced code (``` and ~~~, closed by a fence of the same character at least as
//     long, or running to the end) and indented code blocks (list items' own indentation
//     allowed for), code spans (backtick runs of equal length), link destinations
//     ([text](destination "title"): the text and the title are prose), reference labels
//     ([text][label]) and definitions ([label]: destination), autolinks <scheme:...> and
//     <mail@host>, URLs, and HTML as html_spans.h reads it (comments, tags, character
//     references, script and code elements).
//   LaTeX: commands (\name, a Cyrillic name included, and \ followed by one character), the
//     arguments that hold keys, labels, references, file names, URLs and the like (one table
//     in latex_spans.cpp), \verb|...|, comments (% to the line's end, not \%), math ($...$,
//     $$...$$, \(...\), \[...\] and the equation and align family), verbatim environments,
//     URLs.
//   HTML: comments, declarations and processing instructions, tags with their attributes but
//     for the values of alt and title, script, style and code elements whole, character
//     references, URLs.
// A URL runs from http://, https://, ftp://, mailto: or www. to the next blank or "<".
std::vector<ByteSpan> markup_spans(std::string_view text, MarkupLanguage language);

}  // namespace qlm
