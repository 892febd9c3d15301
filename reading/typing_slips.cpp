// The weighed edit distance: the rows of an optimal alignment of the two words, at most one
// edit on each letter, swaps of neighbours taken whole.
#include "reading/typing_slips.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/letters.h"
#include "reading/keyboard.h"
#include "reading/memory_neighbours.h"

namespace qlm {

namespace {

// Bounds the table in slip_cost: only the first 64 bytes of each word are compared, and what
// follows adds no cost.
constexpr std::size_t kLongest = 64;

bool is_letter(char c) { return is_cyrillic_letter(static_cast<unsigned char>(c)); }
LetterCode code(char c) { return letter_code(static_cast<unsigned char>(c)); }

bool sound_alike(char a, char b) {
    if (!is_letter(a) || !is_letter(b)) return false;
    // Ordering the two codes lets each pair be listed once, whichever letter was meant and
    // whichever typed.
    const LetterCode x = std::min(code(a), code(b)), y = std::max(code(a), code(b));
    constexpr LetterCode kA = 0, kE = 5, kI = 8, kO = 14, kYa = 31;
    return (x == kE && y == kI) || (x == kA && y == kO) || (x == kE && y == kYa);
}

bool touch(char a, char b) { return is_letter(a) && is_letter(b) && keys_touch(code(a), code(b)); }

double replace_cost(char meant, char typed, const SlipWeights& w) {
    // Letters equal once ё is folded cost nothing, so a match and a replacement share the diagonal
    // step in slip_cost.
    if (fold_yo(meant) == fold_yo(typed)) return 0;
    double cost = w.replaced;
    // At most one discount applies: a pair that sounds alike gets no further reduction if its keys
    // also touch.
    if (sound_alike(meant, typed))
        cost -= w.sound_alike;
    else if (touch(meant, typed))
        cost -= w.neighbour;
    return cost;
}

}  // namespace

double slip_cost(std::string_view meant, std::string_view typed, const SlipWeights& w) {
    const std::size_t n = std::min(meant.size(), kLongest), m = std::min(typed.size(), kLongest);
    // rows[i][j]: the cost of typing typed[0, j) for meant[0, i).
    std::array<std::array<double, kLongest + 1>, kLongest + 1> rows;
    auto omit = [&](std::size_t i) {  // meant[i - 1] left out
        // Looks at both sides, so either letter of a doubled pair counts as the one dropped.
        const bool doubled = (i >= 2 && fold_yo(meant[i - 2]) == fold_yo(meant[i - 1])) ||
                             (i < n && fold_yo(meant[i]) == fold_yo(meant[i - 1]));
        return w.omitted - (doubled ? w.doubled : 0.0);
    };
    auto insert = [&](std::size_t j) {  // typed[j - 1] put in
        const char c = typed[j - 1];
        const bool slip = (j >= 2 && (typed[j - 2] == c || touch(typed[j - 2], c))) ||
                          (j < m && (typed[j] == c || touch(typed[j], c)));
        return w.inserted - (slip ? w.repeated : 0.0);
    };
    rows[0][0] = 0;
    // With nothing meant yet, each typed letter is an insertion.
    for (std::size_t j = 1; j <= m; ++j) rows[0][j] = rows[0][j - 1] + insert(j);
    for (std::size_t i = 1; i <= n; ++i) {
        rows[i][0] = rows[i - 1][0] + omit(i);
        for (std::size_t j = 1; j <= m; ++j) {
            double best = rows[i - 1][j - 1] + replace_cost(meant[i - 1], typed[j - 1], w);
            best = std::min(best, rows[i - 1][j] + omit(i));
            best = std::min(best, rows[i][j - 1] + insert(j));
            // For meant "аб" typed "ба", cell [2][2] takes rows[0][0] plus one swap instead of two
            // replacements. Stepping back over both letters keeps either from being edited again.
            // Equal letters are excluded, as the diagonal already matches them free.
            if (i >= 2 && j >= 2 && fold_yo(meant[i - 1]) == fold_yo(typed[j - 2]) &&
                fold_yo(meant[i - 2]) == fold_yo(typed[j - 1]) && fold_yo(meant[i - 1]) != fold_yo(meant[i - 2]))
                best = std::min(best, rows[i - 2][j - 2] + w.swapped);
            rows[i][j] = best;
        }
    }
    return rows[n][m];
}

}  // namespace qlm
