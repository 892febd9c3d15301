// The search for a run's candidates: a walk along the typed letters that, at each step, keeps
// the typed letter or makes one of the four edits, and goes on only while every four letters
// made so far are in the quad table (and the first three in the head table, where the run
// must give a head). What reaches the run's end is judged whole, in its word.
//
// The cost of a candidate's letters as a word: the first letter by how often words begin
// with it, the second by how often it is typed, the third among those the head table allows
// after the first two. From the fourth on, among the letters the quad table allows after the
// three before, each weighed by how many letters may stand before those three and it (so
// that a combination the dictionary meets in many words weighs more than one it meets in a
// few); and ending the word is one more choice where the three before are a tail, weighed by
// how many tails end in its last two letters. A run that begins or ends its word pays for
// its first or last two letters by how rarely words of a text begin or end with them. The
// weights were tuned on the typos `qlm evaluate --typos=4` makes of one block of 50 lines in
// ten of the text letter_frequencies.h names (the fifth of each ten), with a dictionary that
// verban built from the other blocks but bench/quality's held-out ones.
#include "reading/suggestions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

#include "core/letters.h"
#include "reading/combinations.h"
#include "reading/keyboard.h"
#include "reading/letter_frequencies.h"
#include "reading/letter_pairs.h"
#include "reading/lone_word.h"

namespace qlm {

namespace {

constexpr double kInWordTotal =
    std::accumulate(std::begin(letter_frequency::kInWord), std::end(letter_frequency::kInWord), 0.0);
constexpr double kFirstTotal =
    std::accumulate(std::begin(letter_frequency::kFirst), std::end(letter_frequency::kFirst), 0.0);
constexpr double kStartsTotal =
    std::accumulate(std::begin(letter_pairs::kStarts), std::end(letter_pairs::kStarts), 0.0);
constexpr double kEndsTotal = std::accumulate(std::begin(letter_pairs::kEnds), std::end(letter_pairs::kEnds), 0.0);

// The letters the walk may put, a bound on its work for a run that no dictionary knows much
// around (a long run of letters, a dictionary with nearly every quad and few tails); ordinary
// words need a few thousand. The walk's order is fixed, so what is found within stays the same.
constexpr std::size_t kMostSteps = std::size_t{1} << 18;

LetterCode code_of(char letter) { return letter_code(static_cast<unsigned char>(letter)); }
bool is_capital(char letter) { return is_cyrillic_capital(static_cast<unsigned char>(letter)); }

// The lowest bit of a non-empty set, and the set without it.
int take_lowest(LetterSet& set) {
    const int lowest = __builtin_ctz(set);
    set &= set - 1;
    return lowest;
}

class RunSearch {
public:
    RunSearch(const Dictionary& dictionary, std::string_view word, std::size_t start, std::size_t end,
              unsigned edits, const CandidateWeights& weights)
        : dictionary_(dictionary), word_(word), start_(start), end_(end), edits_(edits), weights_(weights),
          typed_(word.substr(start, end - start)) {
        capital_first_ = is_capital(typed_[0]);
        if (capital_first_) typed_[0] = as_small(static_cast<unsigned char>(typed_[0]));
        // Alone on its line the word continues none; only whether the run may give a head is
        // asked, which its first and last blanks do not change.
        const auto* line = reinterpret_cast<const unsigned char*>(word.data());
        const RunPlace place = place_of_run(line, word.size(), false, 0, word.size(), start, end);
        standalone_ = place.standalone;
        ends_word_ = place.ends_word;
    }

    std::vector<RunCandidate> candidates() {
        from(0, edits_, 0.0);
        std::vector<RunCandidate> found;
        for (auto& [letters, verdict] : seen_)
            if (verdict.correct) found.push_back({letters, verdict.cost});
        std::sort(found.begin(), found.end(), [](const RunCandidate& a, const RunCandidate& b) {
            return a.cost != b.cost ? a.cost < b.cost : a.letters < b.letters;
        });
        return found;
    }

private:
    struct Letter {
        char byte;
        LetterCode code;
        bool capital;  // a capital typed after the first letter, kept: it stops combinations
    };
    struct Verdict {
        bool correct;
        double cost;
    };
    using Counts = std::array<std::uint8_t, 32>;

    std::size_t typed_length() const { return typed_.size(); }

    // ---- the walk ----

    // The walk from typed letter i on, with edits_left edits still to make.
    void from(std::size_t i, unsigned edits_left, double cost) {
        if (i == typed_length()) {
            if (edits_left < edits_) finish(cost);
            if (edits_left > 0) put_in(i, edits_left, cost);
            return;
        }
        if (double kept = cost; push(typed_[i], i + 1, edits_left, kept)) {
            from(i + 1, edits_left, kept);
            pop();
        }
        if (edits_left == 0) return;
        replace(i, edits_left, cost);
        put_in(i, edits_left, cost);
        leave_out(i, edits_left, cost);
        swap_back(i, edits_left, cost);
    }

    // The typist hit another key: the letter typed is put right.
    void replace(std::size_t i, unsigned edits_left, double cost) {
        const LetterCode own = code_of(typed_[i]);
        for (LetterCode code = 0; code < 32; ++code) {
            if (code == own) continue;
            double c = cost + weights_.replaced - (keys_touch(own, code) ? weights_.neighbour : 0.0);
            if (!push(small_letter(code), i + 1, edits_left - 1, c)) continue;
            from(i + 1, edits_left - 1, c);
            pop();
        }
    }

    // The typist left a letter out before typed letter i: it is put back.
    void put_in(std::size_t i, unsigned edits_left, double cost) {
        for (LetterCode code = 0; code < 32; ++code) {
            double c = cost + weights_.omitted;
            if (!push(small_letter(code), i, edits_left - 1, c)) continue;
            from(i, edits_left - 1, c);
            pop();
        }
    }

    // The typist put in typed letter i: it is taken out.
    void leave_out(std::size_t i, unsigned edits_left, double cost) {
        const std::size_t n = typed_length();
        if (n == 1) return;
        const LetterCode own = code_of(typed_[i]);
        auto beside = [&](std::size_t j) {
            const LetterCode other = code_of(typed_[j]);
            return other == own || keys_touch(own, other);
        };
        const bool slip = (i > 0 && beside(i - 1)) || (i + 1 < n && beside(i + 1));
        from(i + 1, edits_left - 1, cost + weights_.inserted - (slip ? weights_.neighbour : 0.0));
    }

    // The typist swapped typed letters i and i + 1.
    void swap_back(std::size_t i, unsigned edits_left, double cost) {
        if (i + 1 >= typed_length() || code_of(typed_[i]) == code_of(typed_[i + 1])) return;
        double c = cost + weights_.swapped;
        if (!push(typed_[i + 1], i + 1, edits_left - 1, c)) return;
        if (push(typed_[i], i + 2, edits_left - 1, c)) {
            from(i + 2, edits_left - 1, c);
            pop();
        }
        pop();
    }

    // A candidate made: judged in its word the first time it comes, its lowest cost kept.
    void finish(double cost) {
        if (letters_.empty()) return;
        cost += weights_.word_letters * end_cost() + outer_pairs_cost();
        std::string letters;
        for (const Letter& letter : letters_) letters += letter.byte;
        if (capital_first_) letters[0] = as_capital(static_cast<unsigned char>(letters[0]));
        auto [place, fresh] = seen_.try_emplace(letters, Verdict{false, cost});
        if (!fresh) {
            // Two ways of making the same candidate: their chances add up.
            const double low = std::min(place->second.cost, cost), high = std::max(place->second.cost, cost);
            place->second.cost = low - std::log1p(std::exp(low - high));
            return;
        }
        if (letters == word_.substr(start_, end_ - start_)) return;
        std::string word(word_);
        word.replace(start_, end_ - start_, letters);
        place->second.correct = runs_correct_within(dictionary_, word, start_, start_ + letters.size());
    }

    // ---- the letters as a word ----

    // Puts the letter next, adding its cost as a letter of a word; false, with nothing put,
    // when the dictionary rules it out there. After it, the walk goes on at typed letter
    // next with edits_left edits, which bounds how short the run can end.
    bool push(char byte, std::size_t next, unsigned edits_left, double& cost) {
        if (steps_left_ == 0) return false;
        --steps_left_;
        const std::size_t p = letters_.size();
        const Letter letter{byte, code_of(byte), p > 0 && is_capital(byte)};
        double letter_cost;
        if (p >= 3 && !letter.capital && !letters_[p - 1].capital && !letters_[p - 2].capital) {
            const LetterSet after = letters_after(p);
            if (!((after >> letter.code) & 1)) return false;
            const Counts& counts = continuations(letters_[p - 2].code, letters_[p - 1].code);
            double total = ends_before(p) ? end_weight(letters_[p - 2].code, letters_[p - 1].code) : 0.0;
            for (LetterSet rest = after; rest != 0;) total += counts[take_lowest(rest)];
            letter_cost = std::log(total / counts[letter.code]);
        } else if (p == 2 && standalone_ && !letter.capital && !letters_[1].capital) {
            const LetterSet thirds =
                read_letter_set(dictionary_, triple_offset(WordHead, letters_[0].code, letters_[1].code));
            const bool in_head = (thirds >> letter.code) & 1;
            // A run of four letters or more gives a head.
            if (!in_head && 3 + (typed_length() - next) >= 4 + edits_left) return false;
            double total = 0;
            for (LetterSet rest = in_head ? thirds : ~LetterSet{0}; rest != 0;)
                total += letter_frequency::kInWord[take_lowest(rest)];
            letter_cost = std::log(total / letter_frequency::kInWord[letter.code]);
        } else if (p == 0) {
            letter_cost = std::log(kFirstTotal / letter_frequency::kFirst[letter.code]);
        } else {
            letter_cost = std::log(kInWordTotal / letter_frequency::kInWord[letter.code]);
        }
        letters_.push_back(letter);
        cost += weights_.word_letters * letter_cost * (p < 3 ? weights_.first_letters : 1.0);
        return true;
    }
    void pop() { letters_.pop_back(); }

    // The cost of the candidate's first two letters as its word's start and of its last two
    // as its end, where the run begins or ends the word; a pair no word of the text began or
    // ended with counts as half a word.
    double outer_pairs_cost() const {
        const std::size_t n = letters_.size();
        if (n < 3) return 0;
        auto cost = [](const std::uint32_t (&counts)[32 * 32], double total, const Letter& a, const Letter& b) {
            return std::log(total / (counts[std::size_t{a.code} * 32 + b.code] + 0.5));
        };
        double pairs = 0;
        if (standalone_)
            pairs += weights_.start_letters * cost(letter_pairs::kStarts, kStartsTotal, letters_[0], letters_[1]);
        if (ends_word_)
            pairs += weights_.end_letters * cost(letter_pairs::kEnds, kEndsTotal, letters_[n - 2], letters_[n - 1]);
        return pairs;
    }

    // The letters the quad table allows at position p, after the three before it.
    LetterSet letters_after(std::size_t p) const {
        return read_letter_set(dictionary_, quad_offset(letters_[p - 3].code, letters_[p - 2].code, letters_[p - 1].code));
    }

    // Whether the three letters before position p may end a word: they are a tail.
    bool ends_before(std::size_t p) const {
        const LetterSet lasts =
            read_letter_set(dictionary_, triple_offset(WordTail, letters_[p - 3].code, letters_[p - 2].code));
        return (lasts >> letters_[p - 1].code) & 1;
    }

    // The cost of ending the word where the candidate ends.
    double end_cost() {
        const std::size_t p = letters_.size();
        if (p < 3) return 0;
        const Counts& counts = continuations(letters_[p - 2].code, letters_[p - 1].code);
        const double end = end_weight(letters_[p - 2].code, letters_[p - 1].code);
        double total = end;
        for (LetterSet rest = letters_after(p); rest != 0;) total += counts[take_lowest(rest)];
        return std::log(total / end);
    }

    // The weight of ending a word after the letters y and z, by how many letters x make xyz
    // a tail.
    double end_weight(LetterCode y, LetterCode z) {
        double& weight = end_weights_[std::size_t{y} * 32 + z];
        if (weight < 0) {
            int tails = 0;
            for (LetterCode x = 0; x < 32; ++x) tails += (read_letter_set(dictionary_, triple_offset(WordTail, x, y)) >> z) & 1;
            weight = weights_.word_end * std::pow((tails + 1) / 8.0, weights_.tails);
        }
        return weight;
    }

    // For the letters b and c, for each letter x: how many letters a have x in the quad set
    // of abc. Worked out the first time they are asked for.
    const Counts& continuations(LetterCode b, LetterCode c) {
        const std::size_t k = std::size_t{b} * 32 + c;
        Counts& counts = continuations_[k];
        if (!counted_[k]) {
            counted_[k] = true;
            for (LetterCode a = 0; a < 32; ++a)
                for (LetterSet rest = read_letter_set(dictionary_, quad_offset(a, b, c)); rest != 0;)
                    ++counts[take_lowest(rest)];
        }
        return counts;
    }

    const Dictionary& dictionary_;
    std::string_view word_;
    std::size_t start_, end_;
    unsigned edits_;
    const CandidateWeights& weights_;
    std::string typed_;  // the run, its first letter small
    bool capital_first_ = false;
    bool standalone_ = false;  // the run begins its word
    bool ends_word_ = false;   // the run ends its word
    std::vector<Letter> letters_;  // the candidate so far
    std::size_t steps_left_ = kMostSteps;
    std::map<std::string, Verdict> seen_;
    std::vector<Counts> continuations_ = std::vector<Counts>(32 * 32, Counts{});
    std::vector<bool> counted_ = std::vector<bool>(32 * 32);
    std::vector<double> end_weights_ = std::vector<double>(32 * 32, -1.0);
};

}  // namespace

std::vector<RunCandidate> run_candidates(const Dictionary& dictionary, std::string_view word, std::size_t start,
                                         std::size_t end, unsigned edits, const CandidateWeights& weights) {
    if (start >= end || end > word.size() || edits == 0) return {};
    return RunSearch(dictionary, word, start, end, edits, weights).candidates();
}

}  // namespace qlm
