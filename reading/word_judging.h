// What a dictionary says about the words of a text: a word is a run of Russian letters
// within one piece of a line as the builder reads it, and the dictionary knows it when it
// holds every combination that the builder would record from that word's letters there.
// A word that gives the builder nothing (a capital after its first letter) is not judged.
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

namespace qlm {

struct WordVerdict {
    std::size_t start = 0;         // the first letter's position in the piece
    std::size_t length = 0;        // letters
    std::size_t combinations = 0;  // what the builder records from it, repeats counted
    std::span<const EntryBit> missing;  // the entries of those the dictionary lacks, in
                                        // image order, each once
    bool judged() const { return combinations != 0; }
    bool known() const { return judged() && missing.empty(); }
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

    const Dictionary& dictionary() const { return dictionary_; }

private:
    const Dictionary& dictionary_;
    std::vector<EntryBit> missing_;
};

}  // namespace qlm
