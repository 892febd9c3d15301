// What a dictionary says about the words of a text: a word is a run of Russian letters
// within a line, and the dictionary knows it when it holds every combination that the
// builder would record from that word's letters there. A word that gives the builder
// nothing (a capital after its first letter) is not judged. Judged line by line
// (judge_line), a word that mixes Russian and Latin letters (latin_lookalikes.h) is one
// word, never known. Where the lines come from is the caller's: whole lines (lines.h) for
// the judging side, the builder's pieces (pieces.h) for what measures the builder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "core/letters.h"
#include "reading/combinations.h"
#include "reading/latin_lookalikes.h"

namespace qlm {

struct WordVerdict {
    std::size_t start = 0;         // the first letter's position in the piece
    std::size_t length = 0;        // letters
    std::size_t combinations = 0;  // what the builder records from it, repeats counted
    std::span<const EntryBit> missing;  // the entries of those the dictionary lacks, in
                                        // image order, each once
    // Russian and Latin letters mixed (judge_line only): start and length span them all,
    // nothing is counted or missing, and the word is judged and not known.
    bool mixed = false;
    bool judged() const { return mixed || combinations != 0; }
    bool known() const { return judged() && !mixed && missing.empty(); }
};

// Judges pieces against one dictionary; keeps its scratch space between pieces, so the
// words the dictionary knows cost no allocation.
class WordJudge {
public:
    explicit WordJudge(const Dictionary& dictionary) : dictionary_(dictionary) {
        missing_.reserve(64);
    }

    // Calls on_word(verdict) for every word of the piece, in order. The piece is a line as
    // the scanner takes it (line_length_of_piece: no line end, no zero byte), continued
    // when the piece before broke a word at its end (line_breaks_word). The verdict's
    // missing entries are valid during the call only.
    // Flattened, so that the finder's walk, the visits and on_word become one loop with the
    // counts in registers: left to itself the compiler keeps the walk apart, at half as much
    // again of the time.
    template <typename OnWord>
    [[gnu::flatten]] void judge_piece(const char* piece, std::size_t length, bool continued, OnWord&& on_word) {
        WordVerdict verdict;
        missing_.clear();
        auto visit = [&](std::size_t, std::uint32_t bit) {
            ++verdict.combinations;
            if (!has_entry(dictionary_, bit)) missing_.push_back(bit);
        };
        auto give = [&](std::size_t start, std::size_t end) {
            verdict.start = start;
            verdict.length = end - start;
            if (missing_.size() > 1) {
                std::sort(missing_.begin(), missing_.end());
                missing_.erase(std::unique(missing_.begin(), missing_.end()), missing_.end());
            }
            verdict.missing = missing_;
            on_word(static_cast<const WordVerdict&>(verdict));
            verdict.combinations = 0;
            missing_.clear();
        };
        for_each_combination(piece, length, continued, visit, give);
    }

    // As judge_piece, for a line of any length (no line end, no zero byte), but a word that
    // mixes Russian and Latin letters is given once, as a mixed verdict, in place of its
    // runs of Russian letters.
    template <typename OnWord>
    void judge_line(const char* line, std::size_t length, bool continued, OnWord&& on_word) {
        std::size_t mixed_end = 0;  // the runs before it belong to the mixed word given last
        judge_piece(line, length, continued, [&](const WordVerdict& run) {
            if (run.start < mixed_end) return;
            const MixedWord word = mixed_word_around(line, length, run.start, run.start + run.length);
            if (word.begin == word.end) {
                on_word(run);
                return;
            }
            WordVerdict mixed;
            mixed.start = word.begin;
            mixed.length = word.end - word.begin;
            mixed.mixed = true;
            on_word(static_cast<const WordVerdict&>(mixed));
            mixed_end = word.end;
        });
    }

    const Dictionary& dictionary() const { return dictionary_; }

private:
    const Dictionary& dictionary_;
    std::vector<EntryBit> missing_;
};

}  // namespace qlm
