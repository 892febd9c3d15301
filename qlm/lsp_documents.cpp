// A change touches the lines it spans; the starts of the lines after it move by what it added.
#include "qlm/lsp_documents.h"

#include <algorithm>
#include <cstring>

namespace qlm {

namespace {

// The starts of the lines that begin after each line feed of text, offset by base.
void append_line_starts(std::string_view text, std::size_t base, std::vector<std::size_t>& starts) {
    for (std::size_t at = 0;;) {
        const void* feed = std::memchr(text.data() + at, '\n', text.size() - at);
        if (feed == nullptr) return;
        at = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
        starts.push_back(base + at);
    }
}

}  // namespace

TextDocument::TextDocument(std::string text, std::int64_t version) : version_(version) { replace_all(std::move(text)); }

std::string_view TextDocument::line_with_end(std::size_t i) const {
    const std::size_t start = line_starts_[i];
    const std::size_t end = i + 1 < line_starts_.size() ? line_starts_[i + 1] : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

std::string_view TextDocument::line(std::size_t i) const {
    std::string_view line = line_with_end(i);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::size_t TextDocument::offset_of(const TextPosition& position, PositionEncoding encoding) const {
    if (position.line >= line_starts_.size()) return text_.size();
    const std::size_t i = static_cast<std::size_t>(position.line);
    std::string_view addressed = line_with_end(i);
    if (addressed.ends_with('\n')) addressed.remove_suffix(1);
    return line_starts_[i] + offset_of_units(addressed, position.character, encoding);
}

LineChange TextDocument::replace(const TextPosition& start, const TextPosition& end, std::string_view with,
                                 PositionEncoding encoding) {
    std::size_t from = offset_of(start, encoding);
    std::size_t to = offset_of(end, encoding);
    if (to < from) std::swap(from, to);
    // The lines that held the replaced bytes: from the one holding `from` to the one holding
    // `to` (a line feed replaced joins its line with the next).
    auto line_holding = [&](std::size_t offset) {
        return static_cast<std::size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                                        line_starts_.begin()) - 1;
    };
    LineChange change;
    change.first = line_holding(from);
    const std::size_t last = line_holding(to);
    change.removed = last - change.first + 1;

    text_.replace(from, to - from, with);
    const std::ptrdiff_t growth = static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(to - from);
    std::vector<std::size_t> inserted;
    append_line_starts(with, from, inserted);
    change.added = inserted.size() + 1;
    auto after = line_starts_.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    for (auto it = after; it != line_starts_.end(); ++it) *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + growth);
    after = line_starts_.erase(line_starts_.begin() + static_cast<std::ptrdiff_t>(change.first) + 1, after);
    line_starts_.insert(after, inserted.begin(), inserted.end());
    return change;
}

LineChange TextDocument::replace_all(std::string text) {
    LineChange change;
    change.removed = line_starts_.size();
    text_ = std::move(text);
    line_starts_.assign(1, 0);
    append_line_starts(text_, 0, line_starts_);
    change.added = line_starts_.size();
    return change;
}

}  // namespace qlm
