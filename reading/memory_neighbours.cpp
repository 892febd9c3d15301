// The walk over a memory's forms as a tree of prefixes, with the rows of an edit distance
// (letters replaced, left out, put in, neighbours swapped) for each prefix.
#include "reading/memory_neighbours.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
        return !(band_low(d) > most_ && (d < 2 || band_low(d - 1) + 1u > most_));
    }
    // Whether any letter at depth d keeps the prefix within the edits, whatever it is: the
    // prefix is short, or the row before leaves an edit to spare.
    bool any_letter_lives(std::size_t d) const { return d <= most_ || (d >= 2 && band_low(d - 1) < most_); }
    // Otherwise only a letter that matches the word where the row before (or, for a swap,
    // the one before it) is within the edits; put() would say false for any other.
    bool letter_may_live(std::size_t d, char letter) const {
        letter = fold_yo(letter);
        for (std::size_t j = std::max<std::size_t>(low_of(d), 1); j <= high_of(d); ++j) {
            if (letter == word_[j - 1] && rows_[d - 1][j - 1] <= most_) return true;
            if (d >= 2 && j >= 2 && letter == word_[j - 2] && fold_yo(prefix_[d - 2]) == word_[j - 1] &&
                rows_[d - 2][j - 2] + 1u <= most_)
                return true;
        }
        return false;
    }
    // Whether a form of a length from shortest to longest may be within the edits.
    bool may_end_within(std::size_t shortest, std::size_t longest) const {
        return shortest <= word_.size() + most_ && longest + most_ >= word_.size();
    }
    unsigned edits(std::size_t d) const {
        const std::size_t n = word_.size();
        return (d > n ? d - n : n - d) > most_ ? most_ + 1 : rows_[d][n];
    }
    unsigned most() const { return most_; }
    std::string_view prefix(std::size_t d) const { return {prefix_, d}; }

private:
    // Only the cells within the edits of the diagonal can be within them: the band of a row
    // is worked out, and the cell on each side of it holds most_ + 1, which every comparison
    // reads as "too far" (the next row's band reads no further).
    std::size_t low_of(std::size_t d) const { return d > most_ ? d - most_ : 0; }
    std::size_t high_of(std::size_t d) const { return std::min(word_.size(), d + most_); }

    unsigned band_low(std::size_t d) const {
        unsigned low = most_ + 1;
        for (std::size_t j = low_of(d); j <= high_of(d); ++j) low = std::min<unsigned>(low, rows_[d][j]);
        return low;
    }

    void fill_row(std::size_t d) {
        const Row& up = rows_[d - 1];
        Row& row = rows_[d];
        const char letter = fold_yo(prefix_[d - 1]);
        const std::uint8_t far = static_cast<std::uint8_t>(most_ + 1);
        const std::size_t low = low_of(d), high = high_of(d);
        if (low > 0) row[low - 1] = far;
        if (high + 1 <= word_.size()) row[high + 1] = far;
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

// Through the index: a node whose prefix is past hope is left with its subtree.
class IndexWalk {
public:
    IndexWalk(const FormIndex& index, EditRows& rows, NearForm near, void* context)
        : nodes_(index.nodes()), index_(index), rows_(rows), near_(near), context_(context) {}

    void run() { visit(0, index_.roots(), 1); }

private:
    void visit(std::uint32_t first, std::uint32_t count, std::size_t d) {
        const bool any_letter = rows_.any_letter_lives(d);
        for (std::uint32_t i = first; i < first + count; ++i) {
            const FormIndex::Node& node = nodes_[i];
            if (!rows_.may_end_within(node.shortest, node.longest)) continue;
            if (!any_letter && !rows_.letter_may_live(d, node.letter)) continue;
            if (!rows_.put(d, node.letter)) continue;
            if (node.entry != FormIndex::kNoEntry && rows_.edits(d) <= rows_.most())
                near_(context_, rows_.prefix(d), index_.counts(node.entry), rows_.edits(d));
            if (node.children != 0) visit(node.first_child, node.children, d + 1);
        }
    }

    const std::vector<FormIndex::Node>& nodes_;
    const FormIndex& index_;
    EditRows& rows_;
    NearForm near_;
    void* context_;
};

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

// The forms equal to the word, ё and е alike, through the index: a descent along the word's
// letters, trying ё wherever it has е.
class EqualForms {
public:
    EqualForms(const FormIndex& index, std::string_view word, NearForm near, void* context)
        : nodes_(index.nodes()), index_(index), word_(word), near_(near), context_(context) {}

    void run() { descend(0, index_.roots(), 0); }

private:
    void descend(std::uint32_t first, std::uint32_t count, std::size_t d) {
        const char wanted = fold_yo(word_[d]);
        for (std::uint32_t i = first; i < first + count; ++i) {
            if (fold_yo(nodes_[i].letter) != wanted) continue;
            prefix_[d] = nodes_[i].letter;
            if (d + 1 < word_.size())
                descend(nodes_[i].first_child, nodes_[i].children, d + 1);
            else if (nodes_[i].entry != FormIndex::kNoEntry)
                near_(context_, {prefix_, d + 1}, index_.counts(nodes_[i].entry), 0);
        }
    }

    const std::vector<FormIndex::Node>& nodes_;
    const FormIndex& index_;
    std::string_view word_;
    NearForm near_;
    void* context_;
    char prefix_[kLongestForm] = {};
};

// The same in the file: each way of writing ё for the word's е looked up, in order. A word
// with very many е is looked up as written, and with ё for each е alone.
void find_equal_forms(const WordMemory& memory, std::string_view word, NearForm near, void* context) {
    constexpr std::size_t kMostWays = 64;
    std::vector<std::size_t> es;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (fold_yo(word[i]) == '\xA5' || fold_yo(word[i]) == '\x85') es.push_back(i);
    std::vector<std::string> ways;
    std::string plain(word);
    for (std::size_t at : es) plain[at] = fold_yo(plain[at]);
    if ((std::size_t{1} << std::min<std::size_t>(es.size(), 63)) <= kMostWays) {
        for (std::size_t bits = 0; bits < (std::size_t{1} << es.size()); ++bits) {
            std::string way = plain;
            for (std::size_t k = 0; k < es.size(); ++k)
                if ((bits >> k) & 1) way[es[k]] = way[es[k]] == '\xA5' ? '\xF1' : '\xF0';
            ways.push_back(std::move(way));
        }
    } else {
        ways.push_back(plain);
        for (std::size_t at : es) {
            std::string way = plain;
            way[at] = way[at] == '\xA5' ? '\xF1' : '\xF0';
            ways.push_back(std::move(way));
        }
    }
    std::sort(ways.begin(), ways.end());
    for (const std::string& way : ways)
        if (const std::optional<FormCounts> counts = memory.find(way)) near(context, way, *counts, 0);
}

}  // namespace

void walk_forms_near(const MemoryForms& memory, std::string_view word, unsigned most_edits, NearForm near,
                     void* context) {
    if (word.empty() || word.size() > kLongestForm || memory.words.empty()) return;
    if (most_edits == 0) {
        if (memory.index != nullptr && !memory.index->empty())
            EqualForms(*memory.index, word, near, context).run();
        else
            find_equal_forms(memory.words, word, near, context);
        return;
    }
    EditRows rows(word, std::min(most_edits, 2u));
    if (memory.index != nullptr && !memory.index->empty())
        IndexWalk(*memory.index, rows, near, context).run();
    else
        walk_file(memory.words, rows, near, context);
}

}  // namespace qlm
