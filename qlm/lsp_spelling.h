// The unknown words of an open document, line by line, judged as qlm check judges a UTF-8
// text (text_check.h), with the word memory where the server has one, and judged again after a change only where the change can have
// altered them: the lines it touched and the line after them (whose first word a hyphen at
// the end of a touched line may have joined or parted). Lines further on depend on nothing
// but their own bytes and the line before, and keep their verdicts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qlm/lsp_documents.h"
#include "qlm/lsp_positions.h"
#include "qlm/text_decoding.h"
#include "reading/spelling_memory.h"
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
    explicit DocumentSpelling(PositionEncoding encoding) : encoding_(encoding) {}

    // The document's lines changed as change says: the new lines, and the one after them, are
    // to be judged again.
    void lines_changed(const LineChange& change);
    // Every line is to be judged again (a new dictionary or memory, or words added to it).
    void judge_all_again();
    // Judges what is to be judged again.
    void bring_up_to_date(const TextDocument& document, ChunkDecoder& decoder, WordJudge& judge,
                          const SpellingMemory& memory = {});

    std::size_t line_count() const { return lines_.size(); }
    const std::vector<UnknownWord>& unknown_words(std::size_t line) const { return lines_[line].words; }
    // Lines judged at the last bring_up_to_date, for the benchmark's claim and the tests.
    std::size_t lines_judged() const { return lines_judged_; }

private:
    struct Line {
        std::vector<UnknownWord> words;
        bool breaks_word = false;  // it breaks a word at its end
        bool stale = true;
    };

    PositionEncoding encoding_;
    std::vector<Line> lines_;
    std::size_t lines_judged_ = 0;
};

}  // namespace qlm
