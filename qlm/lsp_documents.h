// An open document as a language server keeps it: its UTF-8 text, where its lines begin, and
// the changes a client sends, applied in order. Lines end at line feeds, as qlm check counts
// them. A carriage return is a character of its line wherever a position is read, a lone one
// or one before a line feed alike, so that a change that takes the line feed of a CR LF
// alone leaves the carriage return, as the client's text and a fresh open of it have it;
// only line() drops one before the line feed, as qlm check's lines do. What the words of the
// text are is lsp_spelling.h's; reading the protocol's JSON is the server's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qlm/lsp_positions.h"

namespace qlm {

struct TextPosition {
    std::uint64_t line = 0;
    std::uint64_t character = 0;  // in the session's code units
};

// What a change did to the lines: lines [first, first + removed) of the text before it are
// now lines [first, first + added).
struct LineChange {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
};

class TextDocument {
public:
    TextDocument(std::string text, std::int64_t version);

    const std::string& text() const { return text_; }
    std::int64_t version() const { return version_; }
    void set_version(std::int64_t version) { version_ = version; }

    std::size_t line_count() const { return line_starts_.size(); }
    // Line i with its line feed, when it has one.
    std::string_view line_with_end(std::size_t i) const;
    // Line i without its line end (line feed, and a carriage return before it).
    std::string_view line(std::size_t i) const;

    // The byte offset of a position: a line past the last is the text's end, a character
    // past its line's end is the line's end, just before its line feed (after a carriage
    // return there).
    std::size_t offset_of(const TextPosition& position, PositionEncoding encoding) const;

    // Replaces the text between two positions (taken in order, whichever comes first).
    LineChange replace(const TextPosition& start, const TextPosition& end, std::string_view with,
                       PositionEncoding encoding);
    // Replaces the whole text.
    LineChange replace_all(std::string text);

private:
    std::string text_;
    std::vector<std::size_t> line_starts_;  // never empty: an empty text is one empty line
    std::int64_t version_;
};

}  // namespace qlm
