// The unknown words of an open document, line by line, judged as qlm check judges a UTF-8
// text (text_check.h), with the word memory where the server has one, and judged again after a change only where the change can have
// altered them: the lines it touched and the line after them (whose first word a hyphen at
// the end of a touched line may have joined or parted). Lines further on depend on nothing
// but their own bytes and the line before, and keep their verdicts.
//
// In a markup (markup_spans.h) only the prose is judged: each line as its prose copy
// (prose_text.h), its columns counted on the line itself. The spans need the whole text, and
// a change can move them on lines it did not touch (a fence opened shuts the rest of the text
// in code), so after a change the spans of the whole text are found again, and a line whose
// spans within it differ from those it was judged with is judged again too. A line keeps a
// 64-bit digest of its spans rather than the spans themselves; two different sets of spans
// giving one digest is the one way a line could keep a stale verdict, and is left to chance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qlm/lsp_documents.h"
#include "qlm/lsp_positions.h"
#include "qlm/memory_check.h"
#include "qlm/text_decoding.h"
#include "reading/markup_language.h"
#include "reading/markup_spans.h"
#include "reading/word_judging.h"

namespace qlm {

// An unknown word within its line: its bytes, and its columns in the session's units.
struct UnknownWord {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t first_unit = 0;
    std::uint64_t end_unit = 0;
};

class DocumentSpelling {
public:
    explicit DocumentSpelling(PositionEncoding encoding, MarkupLanguage markup = MarkupLanguage::Plain)
        : encoding_(encoding), markup_(markup) {}

    // The document's lines changed as change says: the new lines, and the one after them, are
    // to be judged again.
    void lines_changed(const LineChange& change);
    // Every line is to be judged again (a new dictionary or memory, or words added to it).
    void judge_all_again();
    // Judges what is to be judged again.
    void bring_up_to_date(const TextDocument& document, ChunkDecoder& decoder, WordJudge& judge,
                          MemoryCheck* memory = nullptr);

    std::size_t line_count() const { return lines_.size(); }
    const std::vector<UnknownWord>& unknown_words(std::size_t line) const { return lines_[line].words; }
    // Lines judged at the last bring_up_to_date, for the benchmark's claim and the tests.
    std::size_t lines_judged() const { return lines_judged_; }

private:
    struct Line {
        std::vector<UnknownWord> words;
        std::uint64_t spans_digest = 0;  // of the markup's spans within it when it was judged
        bool breaks_word = false;        // it breaks a word at its end
        bool stale = true;
    };

    // What is judged of line i: the line itself, or in a markup its prose copy.
    std::string_view judged_text(const TextDocument& document, std::size_t i, std::size_t& next_span);
    void judge_line(const TextDocument& document, std::size_t i, std::string_view text, ChunkDecoder& decoder,
                    WordJudge& judge, MemoryCheck* memory);

    PositionEncoding encoding_;
    MarkupLanguage markup_;
    std::vector<Line> lines_;
    std::vector<ByteSpan> spans_;  // of the whole text, in a markup
    bool spans_stale_ = true;
    std::string prose_line_;       // the line judged, in a markup
    std::vector<ByteSpan> line_spans_;
    std::size_t lines_judged_ = 0;
};

}  // namespace qlm
