// The words of texts as a word memory keeps them, while they are counted and changed: each
// form (CP866 small letters, ё kept as written) with how often it occurred, how often it was
// written with a capital where a capital says something, and whether it is the user's own
// word. How the forms are cut from a text is reading/word_forms.h's; how they are stored in a
// file is word_memory_file.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlm {

// Longer runs of letters are no words a speller needs to remember; they are not counted.
inline constexpr std::size_t kLongestForm = 64;

struct FormCounts {
    std::uint64_t count = 0;        // occurrences
    std::uint64_t capitalised = 0;  // of them, with a capital that says something; <= count
    bool own = false;               // the user's own word: kept whatever is taken out
    bool operator==(const FormCounts&) const = default;
};

// The most a count holds: what the memory file stores of one (word_memory_file.h).
inline constexpr std::uint64_t kMostCount = (std::uint64_t{1} << 62) - 1;

// Counts that saturate at kMostCount rather than wrap: a memory merged from very many texts
// stays ordered, and is stored as it is counted.
inline std::uint64_t add_counts(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a || sum > kMostCount ? kMostCount : sum;
}

// Two counts of one form together: capitalised stays within count, own is kept.
inline FormCounts summed_counts(const FormCounts& a, const FormCounts& b) {
    const std::uint64_t count = add_counts(a.count, b.count);
    const std::uint64_t capitalised = add_counts(a.capitalised, b.capitalised);
    return {count, capitalised < count ? capitalised : count, a.own || b.own};
}

struct FormEntry {
    std::string form;
    FormCounts counts;
    bool operator==(const FormEntry&) const = default;
};

// An open-addressing table of forms; the forms' bytes live in one arena, so counting a
// form already seen allocates nothing.
class WordCounts {
public:
    WordCounts();

    // One occurrence more (count more in all, capitalised of them with a capital).
    void add(std::string_view form, std::uint64_t count = 1, std::uint64_t capitalised = 0);
    // A form's counts added to what is there; own is kept when either has it.
    void add(std::string_view form, const FormCounts& counts);
    // Every form of other added.
    void merge(const WordCounts& other);
    // Marks the form as the user's own, adding it (with no occurrence) when it is not there.
    void mark_own(std::string_view form);
    // Takes the form out unless it is the user's own; whether it was there.
    bool remove(std::string_view form);
    // Takes out every form seen fewer than least times, except the user's own.
    void leave_out_rarer_than(std::uint64_t least);

    const FormCounts* find(std::string_view form) const;
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    void clear();

    // The forms in byte order of their letters.
    std::vector<FormEntry> sorted() const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;  // in arena_
        std::uint8_t length = 0;   // 0: free (no form is empty)
        FormCounts counts;
    };

    Slot* slot_for(std::string_view form, std::uint64_t hash);
    const Slot* find_slot(std::string_view form, std::uint64_t hash) const;
    Slot& insert(std::string_view form);
    void grow();
    std::string_view form_of(const Slot& slot) const { return {arena_.data() + slot.offset, slot.length}; }
    void rebuild(std::vector<Slot> kept);

    std::vector<Slot> slots_;
    std::string arena_;
    std::size_t used_ = 0;
};

}  // namespace qlm
