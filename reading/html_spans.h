// HTML as the judging side reads it, for HTML texts and for the HTML inside Markdown: not
// prose are comments, declarations (<!DOCTYPE ...>), processing instructions, CDATA
// sections, tags with their attributes (but for the values of alt and title, which are
// prose, their character references and URLs aside), the script, style, code, kbd and samp
// elements whole, and character references (&nbsp; &#1078; &#x436;). A tag follows HTML's
// syntax (a name; attributes apart by blanks, or right after a quoted value; quoted or bare
// values; ">"); what does not is text, as a reader of the source would take it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "reading/markup_scanning.h"
#include "reading/markup_spans.h"

namespace qlm {

// Reads the HTML markup of one text, in the order of the text, its spans into a list.
class HtmlMarkup {
public:
    HtmlMarkup(std::string_view text, SpanList& spans);

    // At a "<": the markup that starts there, its spans added; gives where it ends, or `at`
    // when no markup starts there. A tag must end before limit; a comment or an element's
    // content may run past it (a comment left open runs to the text's end).
    std::size_t markup_at(std::size_t at, std::size_t limit);

    // At a "&": the end of the character reference that starts there, or `at`.
    std::size_t character_reference_end(std::size_t at) const;

private:
    struct Tag {
        std::size_t end = 0;  // 0: no tag
        bool closing = false;
        bool self_closing = false;
        std::size_t name_begin = 0, name_end = 0;
        // The values that are prose (alt, title), in order.
        std::size_t prose_count = 0;
        std::array<ByteSpan, 4> prose{};
    };
    Tag read_tag(std::size_t at, std::size_t limit) const;
    std::size_t attribute_value_end(std::size_t at, std::size_t limit, ByteSpan& value) const;
    void add_tag_spans(std::size_t at, const Tag& tag);
    std::size_t element_end(const Tag& tag);
    std::size_t comment_end(std::size_t at);
    std::size_t searched_end(ForwardSearch& search, std::size_t from, std::size_t closer_size);

    std::string_view text_;
    SpanList& spans_;
    ForwardSearch comment_close_{"-->", false};
    ForwardSearch cdata_close_{"]]>", false};
    ForwardSearch angle_close_{">", false};
    std::array<ForwardSearch, 5> element_closes_;
};

// The prose inside markup (a value of alt or title): its character references and URLs.
void add_prose_markup_spans(std::string_view text, ByteSpan prose, const HtmlMarkup& html, SpanList& spans);

// The spans of a whole HTML text.
std::vector<ByteSpan> html_spans(std::string_view text);

}  // namespace qlm
