// Each line is judged as a chunk of its own: nothing of qlm check's reading reaches over a
// line feed but whether the line before broke a word, which each line keeps.
#include "qlm/lsp_spelling.h"

#include "qlm/text_check.h"

namespace qlm {

void DocumentSpelling::lines_changed(const LineChange& change) {
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(std::min(change.first, lines_.size()));
    const auto removed_end = first + static_cast<std::ptrdiff_t>(std::min(change.removed, static_cast<std::size_t>(lines_.end() - first)));
    const auto added = lines_.insert(lines_.erase(first, removed_end), change.added, Line{});
    const auto after = added + static_cast<std::ptrdiff_t>(change.added);
    if (after != lines_.end()) after->stale = true;
}

void DocumentSpelling::judge_all_again() {
    for (Line& line : lines_) line.stale = true;
}

void DocumentSpelling::bring_up_to_date(const TextDocument& document, ChunkDecoder& decoder, WordJudge& judge,
                                        const SpellingMemory& memory) {
    // The server keeps the two in step; should they ever disagree, the document wins.
    if (lines_.size() != document.line_count()) {
        lines_.assign(document.line_count(), Line{});
    }
    lines_judged_ = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!line.stale) continue;
        const bool continued = i > 0 && lines_[i - 1].breaks_word;
        const std::string_view text = document.line_with_end(i);
        UnitCounter units(document.line(i), encoding_);
        line.words.clear();
        line.breaks_word = find_unknown_words(text, continued, decoder, judge, [&](std::size_t begin, std::size_t end) {
            const std::uint64_t first_unit = units.units_at(begin);
            line.words.push_back({begin, end, first_unit, units.units_at(end)});
        }, memory);
        line.stale = false;
        ++lines_judged_;
    }
}

}  // namespace qlm
