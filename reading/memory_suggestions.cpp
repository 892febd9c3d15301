// Scoring the memory's forms and the bit set's candidates on one scale.
#include "reading/memory_suggestions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/letters.h"
#include "reading/memory_neighbours.h"
#include "reading/typing_slips.h"
#include "reading/word_forms.h"

namespace qlm {

namespace {

// A user's own word that no text has shown counts as seen once.
constexpr double kOwnWordCount = 1;
// Where a likely typo's neighbour must stand at the latest.
constexpr std::size_t kMeantAmongFirst = 3;

std::string folded(std::string_view form) {
    std::string out(form);
    for (char& c : out) c = fold_yo(c);
    return out;
}

bool capital_first(std::string_view letters) {
    const auto c = static_cast<unsigned char>(letters[0]);
    return is_cyrillic_capital(c) || c == 0xF0;
}

}  // namespace

std::vector<RunCandidate> memory_run_candidates(const MemoryForms& memory, std::string_view word, std::size_t start,
                                                std::size_t end, const std::vector<RunCandidate>& from_bit_set,
                                                const MemoryJudgement& judgement, const MemoryRankWeights& weights) {
    const std::string_view typed = word.substr(start, end - start);
    const std::string form = small_form(typed);
    const bool capital = capital_first(typed);

    // The likelihood of each candidate, by its small letters.
    std::map<std::string, double> scores;
    std::set<std::string> seen;  // the memory's candidates, ё as е
    for_each_form_near(memory, form, 2, [&](std::string_view found, const FormCounts& counts, unsigned edits) {
        if (edits == 0) return;
        const double count = counts.count != 0 ? static_cast<double>(counts.count) : kOwnWordCount;
        scores[std::string(found)] = std::log(count) - slip_cost(found, form) -
                                     (edits == 2 ? weights.second_edit : 0.0);
        seen.insert(folded(found));
    });
    double best_bit_set = 0;
    if (!from_bit_set.empty())
        best_bit_set = std::min_element(from_bit_set.begin(), from_bit_set.end(), [](const auto& a, const auto& b) {
                           return a.cost < b.cost;
                       })->cost;
    for (const RunCandidate& candidate : from_bit_set) {
        const std::string letters = small_form(candidate.letters);
        if (seen.contains(folded(letters))) continue;
        const double score = std::log(weights.unseen_count) - slip_cost(letters, form) -
                             weights.bit_set_order * (candidate.cost - best_bit_set);
        scores.try_emplace(letters, score);
    }

    std::vector<RunCandidate> ranked;
    for (auto& [letters, score] : scores) {
        std::string shown = letters;
        if (capital) shown[0] = as_capital(static_cast<unsigned char>(shown[0]));
        if (shown != typed) ranked.push_back({std::move(shown), -score});
    }
    std::sort(ranked.begin(), ranked.end(), [](const RunCandidate& a, const RunCandidate& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.letters < b.letters;
    });

    if (judgement.verdict == MemoryVerdict::WantsCapital || judgement.verdict == MemoryVerdict::LikelyTypo) {
        const std::size_t at_latest = judgement.verdict == MemoryVerdict::WantsCapital ? 0 : kMeantAmongFirst - 1;
        const auto meant = std::find_if(ranked.begin(), ranked.end(),
                                        [&](const RunCandidate& c) { return c.letters == judgement.meant; });
        const auto place = ranked.begin() + static_cast<std::ptrdiff_t>(std::min(at_latest, ranked.size()));
        if (meant == ranked.end()) {
            const double cost = place == ranked.end() ? (ranked.empty() ? 0 : ranked.back().cost) : place->cost;
            ranked.insert(place, {judgement.meant, cost});
        } else if (meant > place) {
            std::rotate(place, meant, meant + 1);
        }
    }
    return ranked;
}

}  // namespace qlm
