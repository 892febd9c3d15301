// `qlm check` on one chunk of a text: the words of each line judged, the line whole however
// long it is (not cut as the builder cuts it: reading/lines.h), and a line
// "FILE:LINE:COLUMN: WORD" (with, for --explain, the missing entries under it) for every word
// that the dictionary does not know. With a word memory (memory_check.h), a word is known or
// reported as the memory's judgement joined to the dictionary's says.
//
// Chunks are judged independently, on any thread. What ties a chunk to the one before it
// is only whether that one's last line broke a word at its end; the chunk's first line is
// judged both ways, and whoever writes the chunks in order picks the right one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qlm/memory_check.h"
#include "qlm/text_decoding.h"
#include "reading/spelling_memory.h"
#include "reading/word_judging.h"

namespace qlm {

struct CheckCounts {
    std::uint64_t words = 0;    // every run of Russian letters
    std::uint64_t judged = 0;   // those that give the builder something
    std::uint64_t known = 0;
    std::uint64_t unknown = 0;

    CheckCounts& operator+=(const CheckCounts& other) {
        words += other.words;
        judged += other.judged;
        known += other.known;
        unknown += other.unknown;
        return *this;
    }
};

struct CheckSettings {
    std::string_view file_name;  // as shown: the path given, or "-"
    bool explain = false;
    bool suggest = false;  // ": s1, s2, ..." after each word, as `qlm suggest` gives them
};

// What a chunk gives, as written in text order.
struct ChunkVerdict {
    // The first line's output and counts, as if the line before it did not [0] or did [1]
    // break a word at its end.
    std::string first_line_output[2];
    CheckCounts first_line_counts[2];
    // The rest of the chunk.
    std::string output;
    CheckCounts counts;
    // The chunk's last line breaks a word: the next chunk's first line continues it.
    bool ends_in_broken_word = false;

    void clear();
};

// Where a chunk lies in its text.
struct ChunkPlace {
    std::uint64_t first_line = 1;  // the number of the chunk's first line
    bool starts_text = false;      // the chunk is the first of its text
    // The chunk as the text writes it, when the input judged is its prose copy (prose_text.h),
    // whose columns are counted here; empty: the input itself.
    std::string_view source;
};

// Judges a chunk that begins at a line start and ends after a line feed or at the end of
// the text; memory null: by the dictionary alone. A word that mixes Russian and Latin
// letters is never asked of the memory.
void judge_chunk(std::string_view input, const ChunkPlace& place, const CheckSettings& settings,
                 ChunkDecoder& decoder, WordJudge& judge, ChunkVerdict& verdict, MemoryCheck* memory = nullptr);

// Whether a judged word of a line (CP866, as judge_line gives it) is correct once the memory
// has its say (reading/memory_judging.h, asked through memory's kept judgements): without a
// memory (null), whether the dictionary knows it. A word that mixes Russian and Latin
// letters is never correct.
bool word_is_correct_in_line(const WordVerdict& word, const char* line, MemoryCheck* memory);

// The same judging for a caller that shows the words otherwise than as lines (an editor):
// on_unknown(begin, end) for every word that is not correct (word_is_correct_in_line), the
// bytes of the input that write it, in text order; continued says whether the line before
// the chunk broke a word at its end. Gives whether the chunk's last line breaks a word.
bool find_unknown_words(std::string_view input, bool continued, ChunkDecoder& decoder, WordJudge& judge,
                        const std::function<void(std::size_t begin, std::size_t end)>& on_unknown,
                        MemoryCheck* memory = nullptr);

}  // namespace qlm
