// Linear probing over a power-of-two table kept at most half full; a removal shifts the
// slots behind it back, so that no tombstones slow the counting of a long run. A packed
// form is compared as two words and hashed again from them when the table grows.
#include "core/word_counts.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/checksum.h"

namespace qlm {

namespace {

constexpr std::size_t kFirstSlots = 1024;
constexpr bool kLittle = std::endian::native == std::endian::little;

// The first byte of a key word in memory order.
constexpr unsigned first_byte(std::uint64_t word) { return kLittle ? word & 0xFF : word >> 56; }

// A long form's first key word: its place and length, its first byte zero.
constexpr std::uint64_t long_key(std::size_t offset, std::size_t length) {
    const std::uint64_t place = std::uint64_t{offset} << 8 | length;
    return kLittle ? place << 8 : place;
}
constexpr std::size_t long_offset(std::uint64_t word) { return kLittle ? word >> 16 : word >> 8; }
constexpr std::size_t long_length(std::uint64_t word) { return kLittle ? (word >> 8) & 0xFF : word & 0xFF; }

// A key word read so that comparing two as numbers compares their bytes in order.
std::uint64_t in_byte_order(std::uint64_t word) { return kLittle ? __builtin_bswap64(word) : word; }

}  // namespace

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void* allocate_table(std::size_t bytes) {
    if (bytes < kHugePage) {
        if (void* p = std::malloc(bytes)) return p;
        throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void free_table(void* table) { std::free(table); }

WordCounts::WordCounts() : slots_(kFirstSlots) {}

bool WordCounts::is_long(const Slot& slot) { return first_byte(slot.key[0]) == 0; }

void WordCounts::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot());
    arena_.clear();
    used_ = 0;
}

WordCounts::Key WordCounts::key_of(std::string_view form) {
    Key key{{0, 0}, 0, form};
    if (form.size() <= kPackedLetters && !form.empty() && std::memchr(form.data(), 0, form.size()) == nullptr) {
        PackedForm packed;
        std::memcpy(packed.words, form.data(), form.size());
        key.key[0] = packed.words[0];
        key.key[1] = packed.words[1];
        key.hash = packed_hash(packed);
    } else {
        key.hash = hash64(form.data(), form.size());
    }
    return key;
}

std::uint64_t WordCounts::hash_of(const Slot& slot) const {
    if (is_long(slot)) return slot.key[1];
    PackedForm packed;
    packed.words[0] = slot.key[0];
    packed.words[1] = slot.key[1];
    return packed_hash(packed);
}

std::string_view WordCounts::form_of(const Slot& slot) const {
    if (is_long(slot)) return {arena_.data() + long_offset(slot.key[0]), long_length(slot.key[0])};
    const char* bytes = reinterpret_cast<const char*>(slot.key);
    // No byte of a packed form is zero: its length is where the zeros begin.
    const std::uint64_t last = slot.key[1] != 0 ? slot.key[1] : slot.key[0];
    const std::size_t zeros = static_cast<std::size_t>(kLittle ? std::countl_zero(last) : std::countr_zero(last)) / 8;
    return {bytes, (slot.key[1] != 0 ? 16 : 8) - zeros};
}

bool WordCounts::holds(const Slot& slot, const Key& key) const {
    // A long slot's first byte is zero, a packed key's never.
    if (key.key[0] != 0) return slot.key[0] == key.key[0] && slot.key[1] == key.key[1];
    return slot.key[0] != 0 && is_long(slot) && slot.key[1] == key.hash && form_of(slot) == key.form;
}

const WordCounts::Slot* WordCounts::find_slot(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.key[0] == 0) return nullptr;
        if (holds(slot, key)) return &slot;
    }
}

WordCounts::Slot* WordCounts::slot_for(const Key& key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.key[0] == 0 || holds(slot, key)) return &slot;
    }
}

WordCounts::Slot& WordCounts::insert(const Key& key) {
    if (key.form.empty() || key.form.size() > kLongestForm) throw std::length_error("word form out of bounds");
    Slot* slot = slot_for(key);
    if (slot->key[0] != 0) return *slot;
    if ((used_ + 1) * 2 > slots_.size()) {
        grow();
        slot = slot_for(key);
    }
    if (key.key[0] != 0) {
        slot->key[0] = key.key[0];
        slot->key[1] = key.key[1];
    } else {
        slot->key[0] = long_key(arena_.size(), key.form.size());
        slot->key[1] = key.hash;
        arena_.append(key.form);
    }
    ++used_;
    return *slot;
}

WordCounts::Slot& WordCounts::insert_packed(const PackedForm& form, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.key[0] == form.words[0] && slot.key[1] == form.words[1]) return slot;
        if (slot.key[0] == 0) break;
    }
    if ((used_ + 1) * 2 > slots_.size()) {
        grow();
        const std::size_t grown = slots_.size() - 1;
        for (i = hash & grown; slots_[i].key[0] != 0; i = (i + 1) & grown) {
        }
    }
    Slot& slot = slots_[i];
    slot.key[0] = form.words[0];
    slot.key[1] = form.words[1];
    ++used_;
    return slot;
}

void WordCounts::grow() {
    decltype(slots_) old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.key[0] == 0) continue;
        std::size_t i = hash_of(slot) & mask;
        while (slots_[i].key[0] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void WordCounts::add(std::string_view form, std::uint64_t count, std::uint64_t capitalised) {
    Slot& slot = insert(key_of(form));
    const bool own = slot.counts.own;
    slot.counts = summed_counts(slot.counts, {count, capitalised, false});
    slot.counts.own = own;
}

void WordCounts::add(const PackedForm& form, std::uint64_t hash, std::uint64_t count, std::uint64_t capitalised) {
    Slot& slot = insert_packed(form, hash);
    const bool own = slot.counts.own;
    slot.counts = summed_counts(slot.counts, {count, capitalised, false});
    slot.counts.own = own;
}

void WordCounts::add(std::string_view form, const FormCounts& counts) {
    Slot& slot = insert(key_of(form));
    slot.counts = summed_counts(slot.counts, counts);
}

void WordCounts::merge(const WordCounts& other) {
    for (const Slot& slot : other.slots_) {
        if (slot.key[0] == 0) continue;
        if (is_long(slot)) {
            add(other.form_of(slot), slot.counts);
            continue;
        }
        const PackedForm form{{slot.key[0], slot.key[1]}};
        Slot& into = insert_packed(form, packed_hash(form));
        into.counts = summed_counts(into.counts, slot.counts);
    }
}

void WordCounts::merge(const WordCounts& other, std::size_t part, std::size_t parts) {
    for (const Slot& slot : other.slots_) {
        if (slot.key[0] == 0) continue;
        const std::uint64_t hash = other.hash_of(slot);
        // The hash's top bits, which the slots' places do not use.
        if (part_of_hash(hash, parts) != part) continue;
        if (is_long(slot)) {
            add(other.form_of(slot), slot.counts);
            continue;
        }
        Slot& into = insert_packed(PackedForm{{slot.key[0], slot.key[1]}}, hash);
        into.counts = summed_counts(into.counts, slot.counts);
    }
}

void WordCounts::mark_own(std::string_view form) { insert(key_of(form)).counts.own = true; }

bool WordCounts::remove(std::string_view form) {
    if (form.empty() || form.size() > kLongestForm) return false;
    const std::size_t mask = slots_.size() - 1;
    const Key key = key_of(form);
    std::size_t hole = key.hash & mask;
    for (;; hole = (hole + 1) & mask) {
        const Slot& slot = slots_[hole];
        if (slot.key[0] == 0) return false;
        if (holds(slot, key)) break;
    }
    if (slots_[hole].counts.own) return false;
    // Every slot after the hole that could have stood in it moves back into it.
    for (std::size_t next = (hole + 1) & mask; slots_[next].key[0] != 0; next = (next + 1) & mask) {
        const std::size_t home = hash_of(slots_[next]) & mask;
        if (((next - home) & mask) < ((next - hole) & mask)) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot();
    --used_;
    return true;
}

void WordCounts::leave_out_rarer_than(std::uint64_t least) {
    std::vector<Slot> kept;
    kept.reserve(used_);
    for (const Slot& slot : slots_)
        if (slot.key[0] != 0 && (slot.counts.own || slot.counts.count >= least)) kept.push_back(slot);
    rebuild(std::move(kept));
}

void WordCounts::rebuild(std::vector<Slot> kept) {
    std::size_t size = kFirstSlots;
    while (size < kept.size() * 2) size *= 2;
    slots_.assign(size, Slot());
    used_ = kept.size();
    const std::size_t mask = size - 1;
    for (const Slot& slot : kept) {
        std::size_t i = hash_of(slot) & mask;
        while (slots_[i].key[0] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

const FormCounts* WordCounts::find(std::string_view form) const {
    if (form.empty() || form.size() > kLongestForm) return nullptr;
    const Slot* slot = find_slot(key_of(form));
    return slot ? &slot->counts : nullptr;
}

std::vector<FormEntry> WordCounts::sorted() const {
    std::vector<FormEntry> entries;
    entries.reserve(used_);
    for (const FormView& view : sorted_views()) entries.push_back({std::string(view.form), *view.counts});
    return entries;
}

std::vector<WordCounts::FormView> WordCounts::sorted_views() const {
    // The slots are put in order by their first sixteen bytes as two numbers, the rest looked
    // at only where those are the same. A sort moves no strings.
    struct Order {
        std::uint64_t first;
        std::uint64_t second;
        const Slot* slot;
    };
    std::vector<Order> order;
    order.reserve(used_);
    for (const Slot& slot : slots_) {
        if (slot.key[0] == 0) continue;
        std::uint64_t words[2] = {slot.key[0], slot.key[1]};
        if (is_long(slot)) {
            const std::string_view form = form_of(slot);
            words[0] = words[1] = 0;
            std::memcpy(words, form.data(), std::min(form.size(), kPackedLetters));
        }
        order.push_back({in_byte_order(words[0]), in_byte_order(words[1]), &slot});
    }
    std::sort(order.begin(), order.end(), [this](const Order& a, const Order& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return form_of(*a.slot) < form_of(*b.slot);
    });
    std::vector<FormView> views;
    views.reserve(used_);
    for (const Order& key : order) views.push_back({form_of(*key.slot), &key.slot->counts});
    return views;
}

}  // namespace qlm
