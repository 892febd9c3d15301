// The words of texts as a word memory keeps them, while they are counted and changed: each
// form (CP866 small letters, ё kept as written) with how often it occurred, how often it was
// written with a capital where a capital says something, and whether it is the user's own
// word. How the forms are cut from a text is reading/word_forms.h's; how they are stored in a
// file is word_memory_file.h's.
#pragma once

#include <bit>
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

// A form of up to kPackedLetters bytes, none of them zero, held as two words: its bytes in
// their order in memory, zeros after. The builder's count makes one while it reads a word,
// so that a form already seen is found without its bytes being looked at again.
inline constexpr std::size_t kPackedLetters = 16;
struct PackedForm {
    std::uint64_t words[2] = {0, 0};

    // Byte at (below kPackedLetters) set to letter, which is no zero.
    void put(std::size_t at, unsigned char letter) {
        const unsigned shift = std::endian::native == std::endian::little ? 8 * (at & 7) : 56 - 8 * (at & 7);
        words[at >> 3] |= std::uint64_t{letter} << shift;
    }
};

// The table's own hash of a packed form, never stored.
inline std::uint64_t packed_hash(const PackedForm& form) {
    std::uint64_t h = (form.words[0] * 0x9E3779B97F4A7C15u) ^ (form.words[1] * 0xC2B2AE3D27D4EB4Fu);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

// Where a table's slots live: a large table in pages of its own, asked to be huge pages, so
// that looking forms up all over it is not slowed by the page table.
void* allocate_table(std::size_t bytes);
void free_table(void* table);

template <typename T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_table(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { free_table(p); }
    template <typename U>
    bool operator==(const TableAllocator<U>&) const { return true; }
};

// Which of parts a form of that hash falls in: the hash's top bits, which a table's slots
// do not use for its place.
inline std::size_t part_of_hash(std::uint64_t hash, std::size_t parts) {
    return static_cast<std::size_t>(((hash >> 32) * parts) >> 32);
}

// An open-addressing table of forms. A form of up to kPackedLetters bytes (nearly every
// Russian one) lives in its slot; the bytes of a longer one in an arena. Counting a form
// already seen allocates nothing.
class WordCounts {
public:
    WordCounts();

    // One occurrence more (count more in all, capitalised of them with a capital).
    void add(std::string_view form, std::uint64_t count = 1, std::uint64_t capitalised = 0);
    // The table's hash of a form (packed_hash for one that packs).
    static std::uint64_t hash_of_form(std::string_view form) { return key_of(form).hash; }
    // The same for a packed form whose packed_hash is hash.
    void add(const PackedForm& form, std::uint64_t hash, std::uint64_t count, std::uint64_t capitalised);
    // A form's counts added to what is there; own is kept when either has it.
    void add(std::string_view form, const FormCounts& counts);
    // Every form of other added.
    void merge(const WordCounts& other);
    // The forms of other that fall in part (of parts, by the table's hash) added: tables
    // that each take one part of the same counts hold no form twice between them.
    void merge(const WordCounts& other, std::size_t part, std::size_t parts);
    // Marks the form as the user's own, adding it (with no occurrence) when it is not there.
    void mark_own(std::string_view form);
    // Takes the form out unless it is the user's own; whether it was there.
    bool remove(std::string_view form);
    // Takes out every form seen fewer than least times, except the user's own.
    void leave_out_rarer_than(std::uint64_t least);

    // Asks for the slot where a packed form of that hash is looked for first to be brought
    // near, ahead of its add: a counter that reads on meanwhile need not wait for it.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)), 1); }

    const FormCounts* find(std::string_view form) const;
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    // Empty again; the room the table had is kept for what is counted next.
    void clear();

    // The forms in byte order of their letters.
    std::vector<FormEntry> sorted() const;
    // The same as views into the table, valid while it is not changed.
    struct FormView {
        std::string_view form;
        const FormCounts* counts;
    };
    std::vector<FormView> sorted_views() const;

private:
    // key[0] == 0: free. A packed form: its two words (its first byte is no zero). A longer
    // one: key[0] its offset in arena_ << 16 | its length << 8 (the first byte zero), key[1]
    // its hash.
    struct Slot {
        std::uint64_t key[2] = {0, 0};
        FormCounts counts;
    };
    // A form looked for: its slot's key, and its bytes for a long one.
    struct Key {
        std::uint64_t key[2];
        std::uint64_t hash;
        std::string_view form;
    };

    static Key key_of(std::string_view form);
    static bool is_long(const Slot& slot);
    std::uint64_t hash_of(const Slot& slot) const;
    bool holds(const Slot& slot, const Key& key) const;
    Slot* slot_for(const Key& key);
    const Slot* find_slot(const Key& key) const;
    Slot& insert(const Key& key);
    Slot& insert_packed(const PackedForm& form, std::uint64_t hash);
    void grow();
    std::string_view form_of(const Slot& slot) const;
    void rebuild(std::vector<Slot> kept);

    std::vector<Slot, TableAllocator<Slot>> slots_;
    std::string arena_;
    std::size_t used_ = 0;
};

// Counts kept in parts by part_of_hash, so that each part can be merged into its own table
// on a thread of its own. Adds as a WordCounts does.
class PartedWordCounts {
public:
    static constexpr std::size_t kParts = 8;

    void add(std::string_view form, std::uint64_t count, std::uint64_t capitalised) {
        parts_[part_of_hash(WordCounts::hash_of_form(form), kParts)].add(form, count, capitalised);
    }
    void add(const PackedForm& form, std::uint64_t hash, std::uint64_t count, std::uint64_t capitalised) {
        parts_[part_of_hash(hash, kParts)].add(form, hash, count, capitalised);
    }
    void prefetch(std::uint64_t hash) const { parts_[part_of_hash(hash, kParts)].prefetch(hash); }

    // The forms of counts, each put in its part.
    void take(const WordCounts& counts) {
        for (std::size_t part = 0; part < kParts; ++part) parts_[part].merge(counts, part, kParts);
    }
    const WordCounts& part(std::size_t part) const { return parts_[part]; }
    bool empty() const {
        for (const WordCounts& part : parts_)
            if (!part.empty()) return false;
        return true;
    }
    void clear() {
        for (WordCounts& part : parts_)
            if (!part.empty()) part.clear();
    }

private:
    WordCounts parts_[kParts];
};

}  // namespace qlm
