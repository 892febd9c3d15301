// `qlm evaluate` on one chunk of a text. A first walk gathers the words of the texts; the
// second judges every word as `qlm check` judges it, makes the seeded typos of each judged
// word of four letters or more, and judges each typo in its word's place: on the word's
// line with the typo put in.
//
// As for check, chunks begin at line starts and are judged on any thread; the first piece of
// a chunk is judged both as continuing a word broken at the end of the chunk before and
// not, and whoever adds the chunks up in order picks the right one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qlm/text_decoding.h"
#include "qlm/typo_follow_up.h"
#include "qlm/typos.h"
#include "reading/spelling_memory.h"
#include "reading/word_judging.h"
#include "qlm/word_set.h"

namespace qlm {

struct EvaluationCounts {
    std::uint64_t words = 0;  // judged word occurrences
    std::uint64_t known = 0;  // of those, the ones the dictionary knows
    std::uint64_t typos[kTypoKinds] = {};   // typos judged, by kind
    std::uint64_t caught[kTypoKinds] = {};  // of those, the ones the dictionary does not know
    // Typos dropped: words of the texts, and typos that give the builder nothing.
    std::uint64_t real_words = 0;
    std::uint64_t unjudged_typos = 0;
    SuggestionCounts suggestions;  // with FollowUp::suggestions

    std::uint64_t all_typos() const;
    std::uint64_t all_caught() const;
    EvaluationCounts& operator+=(const EvaluationCounts& other);
    bool operator==(const EvaluationCounts& other) const = default;
};

// Adds every word of the chunk (every run of Russian letters within a piece) to words.
void gather_words(std::string_view input, ChunkDecoder& decoder, WordSet& words);

struct TypoSettings {
    const WordSet* text_words = nullptr;  // every word of the texts, gathered first
    std::uint64_t seed = 1;
    unsigned per_word = 1;
    FollowUp follow_up;
    // With a memory, a word or typo is known when the memory's judgement and the dictionary's
    // together say so (memory_judging.h), and the suggestions are the memory's.
    SpellingMemory memory;
};

struct ChunkEvaluation {
    // The first piece, as if the piece before it did not [0] or did [1] break a word.
    EvaluationCounts first_piece[2];
    EvaluationCounts rest;
    bool ends_in_broken_word = false;
    // With FollowUp::list, the typo list's lines, parted as the counts are.
    std::string first_piece_typos[2];
    std::string rest_typos;
};

// Judges a chunk whose first line is the text's line first_line.
void evaluate_chunk(std::string_view input, std::uint64_t first_line, const TypoSettings& settings,
                    ChunkDecoder& decoder, WordJudge& judge, ChunkEvaluation& evaluation);

// A piece as the judging of its typos needs it: what the combination finder looks at in the
// line as a whole.
struct TypoLine {
    TypoLine(const char* piece, std::size_t length, bool continued);
    const char* piece;
    std::size_t length;
    bool continued;          // as for WordJudge::judge_piece
    std::size_t first = 0;   // the first character that is no blank
    std::size_t last = 0;    // the last that is no space
};

// Whether the dictionary knows the word of length letters at start in the line once its
// letters are the typo's; false, with judged false, when the typo gives the builder nothing
// there.
bool knows_typo(const Dictionary& dictionary, const TypoLine& line, std::size_t start, std::size_t length,
                const char* typo, std::size_t typo_length, bool& judged);

}  // namespace qlm
