// A typo is judged on a short stand-in for its line rather than on the whole line: the
// combination finder looks, for one word, only at the character before it, the character
// after it, whether the word opens the line (for a continued word) and whether a hyphen
// after it is the line's last character but blanks. The stand-in keeps exactly those.
#include "text_evaluation.h"

#include <cstring>
#include <limits>

#include "scan_jobs.h"

namespace qlm {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What stands in for a line that does not end right after the hyphen behind the word.
constexpr char kFiller = '#';

}  // namespace

std::uint64_t EvaluationCounts::all_typos() const {
    std::uint64_t sum = 0;
    for (std::uint64_t n : typos) sum += n;
    return sum;
}

std::uint64_t EvaluationCounts::all_caught() const {
    std::uint64_t sum = 0;
    for (std::uint64_t n : caught) sum += n;
    return sum;
}

EvaluationCounts& EvaluationCounts::operator+=(const EvaluationCounts& other) {
    words += other.words;
    known += other.known;
    for (int kind = 0; kind < kTypoKinds; ++kind) {
        typos[kind] += other.typos[kind];
        caught[kind] += other.caught[kind];
    }
    real_words += other.real_words;
    unjudged_typos += other.unjudged_typos;
    return *this;
}

void gather_words(std::string_view input, ChunkDecoder& decoder, WordSet& words) {
    using namespace character_class;
    const std::string_view text = decoder.decode(input);
    for_each_piece(text.data(), text.size(), false, std::numeric_limits<std::uint64_t>::max(),
                   [&](const char* piece, std::size_t length, bool) {
                       const auto* t = reinterpret_cast<const unsigned char*>(piece);
                       for (std::size_t i = 0; i < length;) {
                           if (!(kClasses[t[i]] & kLetter)) {
                               ++i;
                               continue;
                           }
                           // The word's number is made as its letters go by.
                           const std::size_t start = i;
                           std::uint64_t codes = 0;
                           for (; i < length && (kClasses[t[i]] & kLetter); ++i)
                               codes = (codes << 5) | (kClasses[t[i]] & kCodeMask);
                           const std::size_t size = i - start;
                           if (size < WordSet::kShortestWord) continue;
                           if (size <= WordSet::kPackedLetters)
                               words.add_packed(WordSet::packed_codes(codes, size));
                           else
                               words.add_long(piece + start, size);
                       }
                   });
}

TypoLine::TypoLine(const char* piece, std::size_t length, bool continued)
    : piece(piece), length(length), continued(continued) {
    while (first < length && is_blank(piece[first])) ++first;
    std::size_t end = length;
    while (end > 0 && piece[end - 1] == ' ') --end;
    last = end == 0 ? length : end - 1;
}

bool knows_typo(const Dictionary& dictionary, const TypoLine& line, std::size_t start, std::size_t length,
                const char* typo, std::size_t typo_length, bool& judged) {
    char stand_in[kLongestTypo + 3];
    std::size_t size = 0;
    // A word that opens the line stands first in the stand-in too, so that it continues a
    // broken word there as it does in its line; any other keeps the character before it.
    const bool opens_line = start == line.first;
    if (!opens_line) stand_in[size++] = line.piece[start - 1];
    std::memcpy(stand_in + size, typo, typo_length);
    size += typo_length;
    const std::size_t end = start + length;
    if (end < line.length) {
        stand_in[size++] = line.piece[end];
        if (line.piece[end] == '-' && end != line.last) stand_in[size++] = kFiller;
    }

    std::size_t combinations = 0;
    bool missing = false;
    for_each_combination(stand_in, size, line.continued && opens_line, [&](std::size_t, std::uint32_t bit) {
        ++combinations;
        missing = missing || !has_entry(dictionary, bit);
    });
    judged = combinations != 0;
    return judged && !missing;
}

void evaluate_chunk(std::string_view input, std::uint64_t first_line, const TypoSettings& settings,
                    ChunkDecoder& decoder, WordJudge& judge, ChunkEvaluation& evaluation) {
    evaluation = ChunkEvaluation();
    const std::string_view text = decoder.decode(input);
    const char* data = text.data();
    const Dictionary& dictionary = judge.dictionary();
    std::uint64_t line = first_line;
    const char* line_start = data;
    TypoSeeds seeds(settings.seed);
    seeds.start_line(line);

    auto evaluate_piece = [&](const char* piece, std::size_t length, bool continued, EvaluationCounts& total) {
        const TypoLine typo_line(piece, length, continued);
        EvaluationCounts counts;  // here, where the compiler can keep them in registers
        judge.judge_piece(piece, length, continued, [&](const WordVerdict& word) {
            if (!word.judged()) return;
            ++counts.words;
            if (word.known()) ++counts.known;
            if (word.length < kShortestTypoWord) return;
            const char* letters = piece + word.start;
            const TypoRandom random = seeds.at_offset(static_cast<std::uint64_t>(letters - line_start));
            for_each_typo(letters, word.length, random, settings.per_word,
                          [&](TypoKind kind, const char* typo, std::size_t typo_length) {
                              if (settings.text_words->contains(typo, typo_length)) {
                                  ++counts.real_words;
                                  return;
                              }
                              bool judged = false;
                              const bool known =
                                  knows_typo(dictionary, typo_line, word.start, word.length, typo, typo_length, judged);
                              if (!judged) {
                                  ++counts.unjudged_typos;
                                  return;
                              }
                              const auto k = static_cast<int>(kind);
                              ++counts.typos[k];
                              if (!known) ++counts.caught[k];
                          });
        });
        total += counts;
    };

    evaluation.ends_in_broken_word = for_each_piece(
        data, text.size(), false, std::numeric_limits<std::uint64_t>::max(),
        [&](const char* piece, std::size_t length, bool continued) {
            if (piece == data) {
                for (int broken = 0; broken < 2; ++broken)
                    evaluate_piece(piece, length, broken == 1, evaluation.first_piece[broken]);
                return;
            }
            if (piece[-1] == '\n') {
                ++line;
                line_start = piece;
                seeds.start_line(line);
            }
            evaluate_piece(piece, length, continued, evaluation.rest);
        });
}

}  // namespace qlm
