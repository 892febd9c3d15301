// A word is correct when each of its runs is; suggestions edit the unknown runs alone, and a
// word with several of them gets the cheapest ways of putting all of them right. A word
// that mixes Russian and Latin letters is first put into Russian letters, and that word is
// suggested when it is correct, or else put right as any other. With a memory, a run is
// unknown when the memory's judgement and the dictionary's together say so, and its
// candidates are ranked by the memory (memory_suggestions.h).
#include "reading/spelling.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include "reading/latin_lookalikes.h"
#include "reading/lone_word.h"
#include "reading/memory_judging.h"
#include "reading/memory_suggestions.h"
#include "reading/suggestions.h"

namespace qlm {

namespace {

inline constexpr std::size_t kMostSuggestions = 15;
// Two edits are looked at only when one gives fewer than this many.
inline constexpr std::size_t kEnoughAtOneEdit = 5;

// The run's candidates at one edit, then, when they are few, those at two, each list
// cheapest first.
std::vector<RunCandidate> candidates_for(const Dictionary& dictionary, std::string_view word, const LoneRun& run) {
    std::vector<RunCandidate> candidates = run_candidates(dictionary, word, run.start, run.end, 1);
    if (candidates.size() >= kEnoughAtOneEdit) return candidates;
    std::set<std::string> near;
    for (const RunCandidate& candidate : candidates) near.insert(candidate.letters);
    for (RunCandidate& candidate : run_candidates(dictionary, word, run.start, run.end, 2))
        if (!near.contains(candidate.letters)) candidates.push_back(std::move(candidate));
    return candidates;
}

// A way of putting the word right: its text and the sum of its runs' costs.
struct Correction {
    std::string word;
    double cost = 0;
};

std::vector<std::string> suggest_in_russian_letters(const Dictionary& dictionary, std::string_view cp866_word,
                                                    const std::vector<LoneRun>& unknown, const SpellingMemory& memory);

// A run not correct, with the memory's judgement of it.
struct UnknownRun {
    LoneRun run;
    MemoryJudgement judgement;
};

// The runs of the word that are not correct. A lone word is handed over with nothing around
// it: a capital on it is taken to say something.
std::vector<UnknownRun> unknown_runs(const Dictionary& dictionary, std::string_view word, const SpellingMemory& memory) {
    std::vector<UnknownRun> unknown;
    for (const LoneRun& run : lone_word_runs(dictionary, word)) {
        if (run.mixed || !memory.words || run.left_alone) {
            if (!run.correct) unknown.push_back({run, {}});
            continue;
        }
        MemoryJudgement judgement =
            judge_by_memory(memory, word.substr(run.start, run.end - run.start), false, run.correct);
        if (!judgement.correct(run.correct)) unknown.push_back({run, std::move(judgement)});
    }
    return unknown;
}

std::vector<RunCandidate> ranked_candidates(const Dictionary& dictionary, std::string_view word,
                                            const UnknownRun& unknown, const SpellingMemory& memory) {
    if (!memory.words) return candidates_for(dictionary, word, unknown.run);
    // The memory brings its own forms at two edits; the bit set adds those one edit away.
    const std::vector<RunCandidate> candidates =
        run_candidates(dictionary, word, unknown.run.start, unknown.run.end, 1);
    return memory_run_candidates(MemoryForms{*memory.words, memory.index}, word, unknown.run.start, unknown.run.end, candidates,
                                 unknown.judgement);
}

}  // namespace

bool word_is_correct(const Dictionary& dictionary, std::string_view cp866_word, const SpellingMemory& memory) {
    return unknown_runs(dictionary, cp866_word, memory).empty();
}

std::vector<std::string> suggest_words(const Dictionary& dictionary, std::string_view cp866_word,
                                       const SpellingMemory& memory) {
    const std::vector<UnknownRun> unknown_with_judgements = unknown_runs(dictionary, cp866_word, memory);
    std::vector<LoneRun> unknown;
    for (const UnknownRun& run : unknown_with_judgements) unknown.push_back(run.run);
    if (unknown.empty()) return {};
    if (std::any_of(unknown.begin(), unknown.end(), [](const LoneRun& run) { return run.mixed; }))
        return suggest_in_russian_letters(dictionary, cp866_word, unknown, memory);

    // The corrections so far, of the runs from the last one back, so that the runs before
    // keep their places in the word as each is put right.
    std::vector<Correction> corrections{{std::string(cp866_word), 0}};
    for (auto run = unknown_with_judgements.rbegin(); run != unknown_with_judgements.rend(); ++run) {
        const std::vector<RunCandidate> candidates = ranked_candidates(dictionary, cp866_word, *run, memory);
        std::vector<Correction> next;
        for (const Correction& correction : corrections)
            for (std::size_t k = 0; k < candidates.size() && k < kMostSuggestions; ++k) {
                std::string word = correction.word;
                word.replace(run->run.start, run->run.end - run->run.start, candidates[k].letters);
                next.push_back({std::move(word), correction.cost + candidates[k].cost});
            }
        // One run alone keeps its list's order, the edits of one letter before those of two;
        // the ways of putting several runs right go by their summed costs.
        if (unknown.size() > 1)
            std::sort(next.begin(), next.end(), [](const Correction& a, const Correction& b) {
                return a.cost != b.cost ? a.cost < b.cost : a.word < b.word;
            });
        if (next.size() > kMostSuggestions) next.resize(kMostSuggestions);
        corrections = std::move(next);
    }

    std::vector<std::string> suggestions;
    std::set<std::string> given{std::string(cp866_word)};
    for (Correction& correction : corrections)
        if (given.insert(correction.word).second) suggestions.push_back(std::move(correction.word));
    return suggestions;
}

namespace {

// A switched layout typed the Latin letters: the word in Russian letters first, when the
// dictionary knows it; nothing when a Latin letter looks like no Russian one.
std::vector<std::string> suggest_in_russian_letters(const Dictionary& dictionary, std::string_view cp866_word,
                                                    const std::vector<LoneRun>& unknown, const SpellingMemory& memory) {
    std::string russian(cp866_word);
    for (const LoneRun& run : unknown)
        if (run.mixed && !put_lookalikes_into_russian(russian, run.start, run.end)) return {};
    if (word_is_correct(dictionary, russian, memory)) return {russian};
    return suggest_words(dictionary, russian, memory);
}

}  // namespace

}  // namespace qlm
