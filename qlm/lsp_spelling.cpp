// Each line is judged as a chunk of its own: nothing of qlm check's reading reaches over a
// line feed but whether the line before broke a word, which each line keeps. In a markup the
// spans of the whole text are walked with the lines, each line taking those that meet it.
#include "qlm/lsp_spelling.h"

#include <algorithm>

#include "qlm/text_check.h"
#include "reading/prose_text.h"

namespace qlm {

namespace {

// A digest of a line's spans (offsets within the line), where none is 0.
std::uint64_t digest_of(const std::vector<ByteSpan>& spans) {
    std::uint64_t digest = 0;
    for (const ByteSpan& span : spans) {
        for (const std::uint64_t value : {static_cast<std::uint64_t>(span.begin), static_cast<std::uint64_t>(span.end)}) {
            // splitmix64's finaliser over the running digest and the value.
            std::uint64_t x = digest ^ (value + 0x9E3779B97F4A7C15ULL + (digest << 6) + (digest >> 2));
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
            digest = x ^ (x >> 31);
        }
    }
    return digest;
}

std::size_t offset_in(const TextDocument& document, std::string_view part) {
    return static_cast<std::size_t>(part.data() - document.text().data());
}

}  // namespace

void DocumentSpelling::lines_changed(const LineChange& change) {
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(std::min(change.first, lines_.size()));
    const auto removed_end = first + static_cast<std::ptrdiff_t>(std::min(change.removed, static_cast<std::size_t>(lines_.end() - first)));
    const auto added = lines_.insert(lines_.erase(first, removed_end), change.added, Line{});
    const auto after = added + static_cast<std::ptrdiff_t>(change.added);
    if (after != lines_.end()) after->stale = true;
    spans_stale_ = true;
}

void DocumentSpelling::judge_all_again() {
    for (Line& line : lines_) line.stale = true;
}

std::string_view DocumentSpelling::judged_text(const TextDocument& document, std::size_t i, std::size_t& next_span) {
    const std::string_view text = document.line_with_end(i);
    const std::size_t start = offset_in(document, text);
    const std::size_t end = start + text.size();
    line_spans_.clear();
    while (next_span < spans_.size() && spans_[next_span].end <= start) ++next_span;
    for (std::size_t k = next_span; k < spans_.size() && spans_[k].begin < end; ++k)
        line_spans_.push_back({std::max(spans_[k].begin, start) - start, std::min(spans_[k].end, end) - start});
    Line& line = lines_[i];
    const std::uint64_t digest = digest_of(line_spans_);
    if (digest != line.spans_digest) {
        line.spans_digest = digest;
        line.stale = true;
    }
    if (!line.stale || line_spans_.empty()) return text;
    prose_line_.assign(text);
    blank_spans(prose_line_, line_spans_);
    return prose_line_;
}

void DocumentSpelling::judge_line(const TextDocument& document, std::size_t i, std::string_view text,
                                  ChunkDecoder& decoder, WordJudge& judge, MemoryCheck* memory) {
    Line& line = lines_[i];
    const bool continued = i > 0 && lines_[i - 1].breaks_word;
    const bool broke_word = line.breaks_word;
    UnitCounter units(document.line(i), encoding_);
    line.words.clear();
    line.breaks_word = find_unknown_words(text, continued, decoder, judge, [&](std::size_t begin, std::size_t end) {
        const std::uint64_t first_unit = units.units_at(begin);
        line.words.push_back({begin, end, first_unit, units.units_at(end)});
    }, memory);
    line.stale = false;
    // The next line's first word is joined to this one's last, or no longer.
    if (line.breaks_word != broke_word && i + 1 < lines_.size()) lines_[i + 1].stale = true;
    ++lines_judged_;
}

void DocumentSpelling::bring_up_to_date(const TextDocument& document, ChunkDecoder& decoder, WordJudge& judge,
                                        MemoryCheck* memory) {
    // The server keeps the two in step; should they ever disagree, the document wins.
    if (lines_.size() != document.line_count()) {
        lines_.assign(document.line_count(), Line{});
    }
    const bool markup = markup_ != MarkupLanguage::Plain;
    if (markup && spans_stale_) {
        spans_ = markup_spans(document.text(), markup_);
        spans_stale_ = false;
    }
    lines_judged_ = 0;
    std::size_t next_span = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!markup && !lines_[i].stale) continue;
        const std::string_view text = markup ? judged_text(document, i, next_span) : document.line_with_end(i);
        if (lines_[i].stale) judge_line(document, i, text, decoder, judge, memory);
    }
}

}  // namespace qlm
