// The memory's judgement of a word: what the memory holds of it (ё and е alike), then its
// capital, then its neighbours one edit away.
#include "reading/memory_judging.h"

#include <cmath>
#include <limits>

#include "core/letters.h"
#include "reading/memory_neighbours.h"
#include "reading/spelling_memory.h"
#include "reading/typing_slips.h"
#include "reading/word_forms.h"

namespace qlm {

namespace {

// The forms the memory holds of a word, ё and е alike: their counts summed, and the most
// frequent of them as it is written.
struct Held {
    FormCounts counts;
    std::string likeliest;
    std::uint64_t likeliest_count = 0;
    bool any = false;
};

// Looks at distance 0, where forms differ at most in ё and е. Two such forms with counts 5 and 12
// give a count of 17 and the second as likeliest, and one own form makes the whole word the user's
// own.
Held held_forms(const MemoryForms& memory, std::string_view form) {
    Held held;
    for_each_form_near(memory, form, 0, [&](std::string_view found, const FormCounts& counts, unsigned) {
        held.any = true;
        held.counts.count += counts.count;
        held.counts.capitalised += counts.capitalised;
        held.counts.own = held.counts.own || counts.own;
        if (held.likeliest.empty() || counts.count > held.likeliest_count) {
            held.likeliest.assign(found);
            held.likeliest_count = counts.count;
        }
    });
    return held;
}

// The form must not be empty; in CP866 a letter is one byte, so the first byte is the whole first
// letter.
std::string with_capital(std::string form) {
    form[0] = as_capital(static_cast<unsigned char>(form[0]));
    return form;
}

// Three capitals in 4 occurrences pass, 2 in 3 do not, and a form seen once never does.
bool nearly_always_capital(const FormCounts& counts) {
    return counts.count >= kLeastCapitalCount &&
           static_cast<double>(counts.capitalised) >= kNearlyAlwaysCapital * static_cast<double>(counts.count);
}

// The neighbour one edit away whose slip to the word is the likeliest story, and by how much
// it beats the word's own count; nothing when there is none.
struct Neighbour {
    std::string form;
    double margin = -std::numeric_limits<double>::infinity();
};

Neighbour likeliest_neighbour(const MemoryForms& memory, std::string_view form, std::uint64_t own_count) {
    Neighbour best;
    // An unseen word gives log 0.5, about -0.69, and one seen once log 30.5, about 3.42, so a
    // single sighting takes about 4.1 off the neighbour's margin.
    const double own = std::log(kHeldWeight * static_cast<double>(own_count) + kUnseenCount);
    for_each_form_near(memory, form, 1, [&](std::string_view found, const FormCounts& counts, unsigned edits) {
        // Distance 0 is the word itself, already in own_count; a count of 0 has no finite
        // logarithm.
        if (edits != 1 || counts.count == 0) return;
        const double margin = std::log(static_cast<double>(counts.count)) - slip_cost(found, form) - own;
        if (margin > best.margin) best = {std::string(found), margin};
    });
    return best;
}

}  // namespace

// Infinity at off is a margin no neighbour can reach. At strictness 5 of 10 the margin is -6.25 +
// 0.7 * 5 = -2.75.
double typo_margin(double strictness) {
    if (strictness <= kStrictnessOff) return std::numeric_limits<double>::infinity();
    return kMarginAtMost + kMarginStep * (kMostStrictness - strictness);
}

MemoryJudgement judge_by_memory(const WordMemory& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows, double strictness) {
    return judge_by_memory(MemoryForms{memory}, letters, begins_sentence, dictionary_knows, strictness);
}

MemoryJudgement judge_by_memory(const SpellingMemory& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows) {
    return judge_by_memory(MemoryForms{*memory.words, memory.index}, letters, begins_sentence, dictionary_knows,
                           memory.strictness);
}

MemoryJudgement judge_by_memory(const MemoryForms& memory, std::string_view letters, bool begins_sentence,
                                bool, double strictness) {
    MemoryJudgement judgement;
    if (letters.empty() || letters.size() > kLongestForm || memory.words.empty()) return judgement;
    const std::string form = small_form(letters);
    const Held held = held_forms(memory, form);
    // Settled before anything can be reported: a held word with an inner capital stops here, and
    // one not held leaves by the next return for the dictionary.
    if (held.counts.own || (held.any && strictness <= kStrictnessOff) ||
        (held.any && has_capital_after_first(letters.data(), letters.size()))) {
        judgement.verdict = MemoryVerdict::Correct;
        return judgement;
    }
    if (strictness <= kStrictnessOff || has_capital_after_first(letters.data(), letters.size())) return judgement;

    const bool written_small = is_cyrillic_small(static_cast<unsigned char>(letters[0]));
    // Asked before the typo test, so a held word that lacks its capital is reported for that even
    // when it is rare.
    if (held.any && written_small && !begins_sentence && nearly_always_capital(held.counts)) {
        judgement.verdict = MemoryVerdict::WantsCapital;
        // The likeliest form may have ё where the word was written with е, so meant can differ in
        // more than its capital.
        judgement.meant = with_capital(held.likeliest);
        return judgement;
    }
    if (form.size() >= kShortestJudgedTypo && held.counts.count <= kRareCount) {
        Neighbour neighbour = likeliest_neighbour(memory, form, held.counts.count);
        if (neighbour.margin >= typo_margin(strictness)) {
            judgement.verdict = MemoryVerdict::LikelyTypo;
            judgement.meant = written_small ? std::move(neighbour.form) : with_capital(std::move(neighbour.form));
            return judgement;
        }
    }
    // Reached by frequent words, short ones and rare ones whose best neighbour fell short; a word
    // the memory does not hold keeps the Dictionary verdict.
    if (held.any) judgement.verdict = MemoryVerdict::Correct;
    return judgement;
}

}  // namespace qlm
