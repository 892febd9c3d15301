// The walk over a memory's forms as a tree of prefixes, with the rows of an edit distance
// (letters replaced, left out, put in, neighbours swapped) for each prefix.
#include "reading/memory_neighbours.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace qlm {

namespace {

// How many entries are stepped through before a dead prefix is jumped over by a search: most
// dead prefixes hold a few forms, and the next one is nearer than a search.
constexpr int kStepsBeforeJump = 6;

using Row = std::array<std::uint8_t, kLongestForm + 1>;

// The rows of the prefixes of one form after another against the word.
class EditRows {
public:
    EditRows(std::string_view word, unsigned most) : word_(word), most_(most) {
        for (std::size_t j = 0; j <= word_.size(); ++j)
            rows_[0][j] = static_cast<std::uint8_t>(std::min<std::size_t>(j, most_ + 1));
        for (char& c : word_) c = fold_yo(c);
    }

    // Puts the prefix's letter at depth d (1 for the first), working out its row; false
    // when no form that begins so is within the edits: every way on goes through this row,
    // or through a swap from the row before.
    bool put(std::size_t d, char letter) {
        prefix_[d - 1] = letter;
        fill_row(d);
        const auto low = [&](const Row& row) { return *std::min_element(row.begin(), row.begin() + word_.size() + 1); };
        // (Outside the band every cell holds most_ + 1, so the whole row's least is the band's.)
        return !(low(rows_[d]) > most_ && (d < 2 || low(rows_[d - 1]) + 1u > most_));
    }
    // Whether a form of a length from shortest to longest may be within the edits.
    bool may_end_within(std::size_t shortest, std::size_t longest) const {
        return shortest <= word_.size() + most_ && longest + most_ >= word_.size();
    }
    unsigned edits(std::size_t d) const { return rows_[d][word_.size()]; }
    unsigned most() const { return most_; }
    std::string_view prefix(std::size_t d) const { return {prefix_, d}; }

private:
    // Only the band of cells within the edits of the diagonal can be within them; the rest
    // hold most_ + 1, which every comparison reads as "too far".
    void fill_row(std::size_t d) {
        const Row& up = rows_[d - 1];
        Row& row = rows_[d];
        const char letter = fold_yo(prefix_[d - 1]);
        const std::uint8_t far = static_cast<std::uint8_t>(most_ + 1);
        const std::size_t n = word_.size();
        const std::size_t low = d > most_ ? d - most_ : 0, high = std::min(n, d + most_);
        std::fill(row.begin(), row.begin() + n + 1, far);
        if (low == 0) row[0] = static_cast<std::uint8_t>(std::min<std::size_t>(d, far));
        for (std::size_t j = std::max<std::size_t>(low, 1); j <= high; ++j) {
            const int replace = up[j - 1] + (letter == word_[j - 1] ? 0 : 1);
            int best = std::min({replace, up[j] + 1, row[j - 1] + 1});
            if (d >= 2 && j >= 2 && letter == word_[j - 2] && fold_yo(prefix_[d - 2]) == word_[j - 1] &&
                letter != word_[j - 1])
                best = std::min(best, rows_[d - 2][j - 2] + 1);
            row[j] = static_cast<std::uint8_t>(std::min<int>(best, far));
        }
    }

    std::string word_;
    unsigned most_;
    std::array<Row, kLongestForm + 1> rows_{};
    char prefix_[kLongestForm] = {};
};

// Through the index: a dead node's subtree is skipped whole.
void walk_index(const FormIndex& index, EditRows& rows, NearForm near, void* context) {
    const std::vector<FormIndex::Node>& nodes = index.nodes();
    for (std::size_t i = 0; i < nodes.size();) {
        const FormIndex::Node& node = nodes[i];
        if (!rows.may_end_within(node.shortest, node.longest) || !rows.put(node.depth, node.letter)) {
            i = node.after;
            continue;
        }
        if (node.entry != FormIndex::kNoEntry && rows.edits(node.depth) <= rows.most())
            near(context, rows.prefix(node.depth), index.counts(node.entry), rows.edits(node.depth));
        ++i;
    }
}

// Moves the cursor to the first form that does not begin with the prefix.
void step_past(const WordMemory& memory, WordMemory::Cursor& cursor, std::string_view prefix) {
    for (int step = 0; step < kStepsBeforeJump; ++step) {
        cursor.next();
        if (!cursor.valid() || !cursor.form().starts_with(prefix)) return;
    }
    std::string past(prefix);
    while (!past.empty() && static_cast<unsigned char>(past.back()) == 0xFF) past.pop_back();
    if (past.empty()) {
        cursor = WordMemory::Cursor();
        return;
    }
    past.back() = static_cast<char>(static_cast<unsigned char>(past.back()) + 1);
    cursor = memory.lower_bound(past);
}

// Over the memory read in place: a form shares the rows of the prefix it shares with the
// form before.
void walk_file(const WordMemory& memory, EditRows& rows, NearForm near, void* context) {
    std::size_t rows_done = 0;  // the rows of rows.prefix(rows_done) are in place
    WordMemory::Cursor cursor = memory.begin();
    while (cursor.valid()) {
        const std::string_view form = cursor.form();
        std::size_t shared = 0;
        const std::string_view before = rows.prefix(rows_done);
        while (shared < before.size() && shared < form.size() && form[shared] == before[shared]) ++shared;
        rows_done = shared;
        bool alive = true;
        for (std::size_t d = shared + 1; d <= form.size() && alive; ++d) {
            alive = rows.put(d, form[d - 1]);
            rows_done = d;
        }
        if (!alive) {
            step_past(memory, cursor, rows.prefix(rows_done));
            continue;
        }
        if (rows.edits(form.size()) <= rows.most()) near(context, form, cursor.counts(), rows.edits(form.size()));
        cursor.next();
    }
}

}  // namespace

void walk_forms_near(const MemoryForms& memory, std::string_view word, unsigned most_edits, NearForm near,
                     void* context) {
    if (word.empty() || word.size() > kLongestForm || memory.words.empty()) return;
    EditRows rows(word, std::min(most_edits, 2u));
    if (memory.index != nullptr && !memory.index->empty())
        walk_index(*memory.index, rows, near, context);
    else
        walk_file(memory.words, rows, near, context);
}

}  // namespace qlm
