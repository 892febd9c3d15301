// A word is correct when each of its runs is; suggestions edit the unknown runs alone, and a
// word with several of them gets the cheapest ways of putting all of them right. A word
// that mixes Russian and Latin letters is first put into Russian letters, and that word is
// suggested when it is correct, or else put right as any other.
#include "reading/spelling.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include "reading/latin_lookalikes.h"
#include "reading/lone_word.h"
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
                                                    const std::vector<LoneRun>& unknown);

}  // namespace

bool word_is_correct(const Dictionary& dictionary, std::string_view cp866_word, const SpellingMemory&) {
    for (const LoneRun& run : lone_word_runs(dictionary, cp866_word))
        if (!run.correct) return false;
    return true;
}

std::vector<std::string> suggest_words(const Dictionary& dictionary, std::string_view cp866_word,
                                       const SpellingMemory&) {
    std::vector<LoneRun> unknown;
    for (const LoneRun& run : lone_word_runs(dictionary, cp866_word))
        if (!run.correct) unknown.push_back(run);
    if (unknown.empty()) return {};
    if (std::any_of(unknown.begin(), unknown.end(), [](const LoneRun& run) { return run.mixed; }))
        return suggest_in_russian_letters(dictionary, cp866_word, unknown);

    // The corrections so far, of the runs from the last one back, so that the runs before
    // keep their places in the word as each is put right.
    std::vector<Correction> corrections{{std::string(cp866_word), 0}};
    for (auto run = unknown.rbegin(); run != unknown.rend(); ++run) {
        const std::vector<RunCandidate> candidates = candidates_for(dictionary, cp866_word, *run);
        std::vector<Correction> next;
        for (const Correction& correction : corrections)
            for (std::size_t k = 0; k < candidates.size() && k < kMostSuggestions; ++k) {
                std::string word = correction.word;
                word.replace(run->start, run->end - run->start, candidates[k].letters);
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
                                                    const std::vector<LoneRun>& unknown) {
    std::string russian(cp866_word);
    for (const LoneRun& run : unknown)
        if (run.mixed && !put_lookalikes_into_russian(russian, run.start, run.end)) return {};
    if (word_is_correct(dictionary, russian)) return {russian};
    return suggest_words(dictionary, russian);
}

}  // namespace

}  // namespace qlm
