// A typo is judged without a walk of its whole line: for one word, the combination finder
// looks only at the character before it, the character after it, whether the word opens the
// line (for a continued word) and whether a hyphen after it is the line's last character but
// blanks. A typo with a capital after its first letter is walked on a short stand-in line
// that keeps exactly those; any other, the most by far, is judged from its letters and those
// facts alone, by the finder's rules for a run of small letters.
#include "qlm/text_evaluation.h"

#include <cstring>
#include <limits>

#include "reading/memory_judging.h"
#include "reading/pieces.h"
#include "reading/word_forms.h"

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
    suggestions += other.suggestions;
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

namespace {

RunPlace place_in_line(const TypoLine& line, std::size_t start, std::size_t length) {
    return place_of_run(reinterpret_cast<const unsigned char*>(line.piece), line.length, line.continued, line.first,
                        line.last, start, start + length);
}

// For a typo with no capital after its first letter: whether it is a word of the texts, and
// else knows_typo's answer, without a walk of the line: such a run of three letters or more
// gives every four letters, and the triples its place allows (visit_run_triples).
enum class TypoVerdict { RealWord, Unjudged, Known, Caught };

TypoVerdict judge_small_typo(const Dictionary& dictionary, const WordSet& text_words, const RunPlace& place,
                             const char* typo, std::size_t size) {
    using namespace character_class;
    const auto* t = reinterpret_cast<const unsigned char*>(typo);
    std::uint64_t codes = 0;  // every LetterCode, the last lowest
    std::uint32_t head = 0;
    std::size_t combinations = 0;
    bool missing = false;
    auto check = [&](std::uint32_t bit) {
        ++combinations;
        missing |= !has_entry(dictionary, bit);
    };
    for (std::size_t i = 0; i < size; ++i) {
        codes = (codes << 5) | (kClasses[t[i]] & kCodeMask);
        if (i == 2) head = static_cast<std::uint32_t>(codes & 0x7FFF);
        if (i >= 3) check(kQuadBits + static_cast<std::uint32_t>(codes & 0xFFFFF));
    }
    const bool real_word = size <= WordSet::kPackedLetters ? text_words.contains_number(WordSet::packed_codes(codes, size))
                                                           : text_words.contains(typo, size);
    if (real_word) return TypoVerdict::RealWord;
    visit_run_triples(place, size, true, true, head, static_cast<std::uint32_t>(codes & 0x7FFF),
                      [&](TriplePlace, std::uint32_t bit) { check(bit); });
    if (combinations == 0) return TypoVerdict::Unjudged;
    return missing ? TypoVerdict::Caught : TypoVerdict::Known;
}

}  // namespace

namespace {

// A word that gets typos, with what judging them needs of its place.
struct TypoWord {
    const TypoLine& line;
    std::size_t start;
    std::size_t length;
    bool small;      // no capital after its first letter
    RunPlace place;  // for a small one
};

TypoVerdict judge_typo(const Dictionary& dictionary, const WordSet& text_words, const TypoWord& word,
                       const char* typo, std::size_t size) {
    if (word.small) return judge_small_typo(dictionary, text_words, word.place, typo, size);
    if (text_words.contains(typo, size)) return TypoVerdict::RealWord;
    bool judged = false;
    const bool known = knows_typo(dictionary, word.line, word.start, word.length, typo, size, judged);
    if (!judged) return TypoVerdict::Unjudged;
    return known ? TypoVerdict::Known : TypoVerdict::Caught;
}

// The verdict with the memory's judgement joined: a word of the typo's letters at the
// word's place in its line.
TypoVerdict with_memory(TypoVerdict verdict, const SpellingMemory& memory, std::string_view letters,
                        bool begins_sentence) {
    if (!memory.words || (verdict != TypoVerdict::Known && verdict != TypoVerdict::Caught)) return verdict;
    const bool known = verdict == TypoVerdict::Known;
    const MemoryJudgement judgement = judge_by_memory(memory, letters, begins_sentence, known);
    return judgement.correct(known) ? TypoVerdict::Known : TypoVerdict::Caught;
}

bool judged(TypoVerdict verdict) { return verdict == TypoVerdict::Known || verdict == TypoVerdict::Caught; }

void count_typo(TypoVerdict verdict, TypoKind kind, EvaluationCounts& counts) {
    // Added up without a branch: the verdicts come in no order a processor could guess.
    const auto k = static_cast<int>(kind);
    counts.real_words += verdict == TypoVerdict::RealWord;
    counts.unjudged_typos += verdict == TypoVerdict::Unjudged;
    counts.typos[k] += verdict == TypoVerdict::Known || verdict == TypoVerdict::Caught;
    counts.caught[k] += verdict == TypoVerdict::Caught;
}

}  // namespace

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

    auto evaluate_piece = [&](const char* piece, std::size_t length, bool continued, EvaluationCounts& total,
                              std::string& typo_list) {
        const TypoLine typo_line(piece, length, continued);
        EvaluationCounts counts;  // here, where the compiler can keep them in registers
        judge.judge_piece(piece, length, continued, [&](const WordVerdict& word) {
            if (!word.judged()) return;
            ++counts.words;
            const bool sentence_start = settings.memory.words && begins_sentence(piece, word.start);
            bool word_known = word.known();
            if (settings.memory.words)
                word_known = judge_by_memory(settings.memory, {piece + word.start, word.length}, sentence_start,
                                             word_known)
                                 .correct(word_known);
            if (word_known) ++counts.known;
            if (word.length < kShortestTypoWord) return;
            const char* letters = piece + word.start;
            const TypoRandom random = seeds.at_offset(static_cast<std::uint64_t>(letters - line_start));
            // No capital after the first letter: then neither is one in any of its typos, and the
            // combinations of a typo follow from its letters and its place alone.
            const bool small = !has_capital_after_first(letters, word.length);
            const TypoWord typo_word{typo_line, word.start, word.length, small,
                                     small ? place_in_line(typo_line, word.start, word.length) : RunPlace()};
            for_each_typo(letters, word.length, random, settings.per_word,
                          [&](TypoKind kind, const char* typo, std::size_t typo_length) {
                              const TypoVerdict verdict =
                                  with_memory(judge_typo(dictionary, *settings.text_words, typo_word, typo, typo_length),
                                              settings.memory, {typo, typo_length}, sentence_start);
                              count_typo(verdict, kind, counts);
                              if (!settings.follow_up.any() || !judged(verdict)) return;
                              const JudgedTypo judged_typo{kind, {letters, word.length}, {typo, typo_length},
                                                           word_known, verdict == TypoVerdict::Caught};
                              follow_up_typo(dictionary, judged_typo, settings.follow_up, counts.suggestions,
                                             typo_list, settings.memory);
                          });
        });
        total += counts;
    };

    evaluation.ends_in_broken_word = for_each_piece(
        data, text.size(), false, std::numeric_limits<std::uint64_t>::max(),
        [&](const char* piece, std::size_t length, bool continued) {
            if (piece == data) {
                for (int broken = 0; broken < 2; ++broken)
                    evaluate_piece(piece, length, broken == 1, evaluation.first_piece[broken],
                                   evaluation.first_piece_typos[broken]);
                return;
            }
            if (piece[-1] == '\n') {
                ++line;
                line_start = piece;
                seeds.start_line(line);
            }
            evaluate_piece(piece, length, continued, evaluation.rest, evaluation.rest_typos);
        });
}

}  // namespace qlm
