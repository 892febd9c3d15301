// How a judge reads only the prose of a text (markup_spans.h) and still tells every word's
// place exactly: it judges a copy in which each byte of a span is a space, and takes every
// position from the copy's byte offsets.
//
// The contract: the copy has the text's size, and its byte i stands where the text's byte i
// stands. Line feeds and carriage returns inside a span are kept, so lines begin and end at
// the same offsets and have the same numbers; the prose's bytes are the text's own. A span
// never cuts a UTF-8 character, so a word found in the copy is whole in the text too.
// Columns are another matter: a span becomes one space per byte, so a skipped character of
// two or more bytes (a Cyrillic letter in a URL, an emoji in code) counts as several
// characters in the copy. A caller that shows columns (characters for qlm check, UTF-16 or
// UTF-8 code units for an editor) therefore counts them on the original text up to the
// word's byte offset (the copy's offsets are the text's), never on the copy.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "reading/markup_language.h"
#include "reading/markup_spans.h"

namespace qlm {

// Turns every byte of the spans (sorted, disjoint, within text, as markup_spans gives them)
// into a space, but for line feeds and carriage returns.
void blank_spans(std::string& text, std::span<const ByteSpan> spans);

// The text with its markup's spans blanked; plain text as it is.
std::string prose_copy(std::string_view text, MarkupLanguage language);

}  // namespace qlm
