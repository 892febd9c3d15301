// The builder's count of the forms of a text: what count_forms (word_forms.h) gives, by the
// same rule, in one pass over each line. Every byte is classed through one table, and a
// form of up to kPackedLetters letters is packed and hashed as it is read, so that counting
// a word seen before looks at no byte twice. count_forms stays the plain statement of the
// rule, which the tests hold this to; the line ends, sentence starts and hyphen breaks are
// its helpers'.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/letters.h"
#include "core/word_counts.h"
#include "reading/latin_lookalikes.h"
#include "reading/lines.h"
#include "reading/word_forms.h"

namespace qlm {

namespace form_tally {

// What a byte is to the rule.
enum : std::uint8_t { kSmall = 1, kCapital = 2, kLatin = 4, kLetter = kSmall | kCapital };

struct ByteTable {
    std::array<std::uint8_t, 256> kind{};
    std::array<std::uint8_t, 256> small{};  // the small letter of a Russian one
};

constexpr ByteTable make_byte_table() {
    ByteTable table;
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_cyrillic_letter(byte)) table.kind[c] = is_cyrillic_capital(byte) ? kCapital : kSmall;
        if (is_latin_letter(byte)) table.kind[c] = kLatin;
        table.small[c] = static_cast<std::uint8_t>(as_small(byte));
    }
    return table;
}

inline constexpr ByteTable kBytes = make_byte_table();

// Where letter n of a form goes in its packed word.
constexpr unsigned packed_shift(unsigned n) {
    return std::endian::native == std::endian::little ? 8 * (n & 7) : 56 - 8 * (n & 7);
}

// The run ends at a hyphen followed by blanks alone to the line's end: the first half of a
// word broken there (line_breaks_word holds for the line then).
inline bool ends_broken(const unsigned char* t, std::size_t length, std::size_t end) {
    if (end >= length || t[end] != '-') return false;
    std::size_t rest = end + 1;
    while (rest < length && t[rest] == ' ') ++rest;
    return rest == length;
}

template <typename Counts>
void add_long_form(const unsigned char* letters, std::size_t run, bool capitalised, Counts& counts) {
    char form[kLongestForm];
    for (std::size_t i = 0; i < run; ++i) form[i] = static_cast<char>(kBytes.small[letters[i]]);
    counts.add(std::string_view(form, run), 1, capitalised ? 1 : 0);
}

// Packs the letters from at up to end (byte at of the form at packed place at - base) into
// word, their kinds into kinds; whether a byte that is no letter ended them before end.
inline bool pack_letters(const unsigned char* t, std::size_t& at, std::size_t end, std::size_t base,
                         std::uint64_t& word, std::uint8_t& kinds) {
    for (; at < end; ++at) {
        const std::uint8_t kind = kBytes.kind[t[at]];
        if ((kind & kLetter) == 0) return true;
        kinds |= kind;
        word |= std::uint64_t{kBytes.small[t[at]]} << packed_shift(static_cast<unsigned>(at - base));
    }
    return false;
}

// Packed forms read but not yet added: each one's slot is fetched while the next few words
// are read, so that several fetches are under way at once.
class PendingForms {
public:
    template <typename Counts>
    void hold(const PackedForm& form, std::uint64_t hash, bool capitalised, Counts& counts) {
        counts.prefetch(hash);
        Pending& pending = pending_[next_ % kAhead];
        if (next_ >= kAhead) counts.add(pending.form, pending.hash, 1, pending.capitalised);
        pending = {form, hash, capitalised ? 1u : 0u};
        ++next_;
    }

    template <typename Counts>
    void add_all(Counts& counts) {
        for (std::size_t i = next_ > kAhead ? next_ - kAhead : 0; i < next_; ++i) {
            const Pending& pending = pending_[i % kAhead];
            counts.add(pending.form, pending.hash, 1, pending.capitalised);
        }
        next_ = 0;
    }

private:
    static constexpr std::size_t kAhead = 4;
    struct Pending {
        PackedForm form;
        std::uint64_t hash = 0;
        std::uint64_t capitalised = 0;
    };
    Pending pending_[kAhead];
    std::size_t next_ = 0;
};

// The forms of one line (as for_each_counted_run sees it), counted; the last packed ones may
// be left pending.
template <typename Counts>
void tally_line(const char* line, std::size_t length, bool continued, PendingForms& pending, Counts& counts) {
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    std::size_t first = 0;
    if (continued)
        while (first < length && (t[first] == ' ' || t[first] == '\t')) ++first;
    std::size_t at = 0;
    for (;;) {
        while (at < length && (kBytes.kind[t[at]] & kLetter) == 0) ++at;
        if (at >= length) return;
        const std::size_t start = at;
        const bool first_capital = kBytes.kind[t[at]] & kCapital;
        std::uint64_t words[2] = {std::uint64_t{kBytes.small[t[at]]} << packed_shift(0), 0};
        std::uint8_t after_first = 0;
        ++at;
        // The letters read eight to a word, then the rest of a long run looked at alone.
        if (!pack_letters(t, at, std::min(length, start + 8), start, words[0], after_first) &&
            !pack_letters(t, at, std::min(length, start + kPackedLetters), start + 8, words[1], after_first))
            for (; at < length && (kBytes.kind[t[at]] & kLetter) != 0; ++at) after_first |= kBytes.kind[t[at]];
        const std::size_t run = at - start;
        if (continued && start == first) continue;
        if (ends_broken(t, length, at)) continue;
        if (run > kLongestForm) continue;
        // A Latin letter beside the run: it stands in a mixed word.
        if ((start > 0 && (kBytes.kind[t[start - 1]] & kLatin)) || (at < length && (kBytes.kind[t[at]] & kLatin)))
            continue;
        const bool capitalised = first_capital && (after_first & kCapital) == 0 && !begins_sentence(line, start);
        if (run > kPackedLetters) {
            add_long_form(t + start, run, capitalised, counts);
            continue;
        }
        const PackedForm form{{words[0], words[1]}};
        const std::uint64_t hash = packed_hash(form);
        pending.hold(form, hash, capitalised, counts);
    }
}

}  // namespace form_tally

// Counts every form of the bytes into counts (a WordCounts, or another table that adds as
// one does) exactly as count_forms does; gives whether the last line breaks a word at its end.
template <typename Counts>
bool tally_forms(const char* data, std::size_t size, bool continued, Counts& counts) {
    form_tally::PendingForms pending;
    const bool breaks = for_each_line(data, size, continued, [&](const char* line, std::size_t length, bool continues) {
        form_tally::tally_line(line, length, continues, pending, counts);
    });
    pending.add_all(counts);
    return breaks;
}

}  // namespace qlm
