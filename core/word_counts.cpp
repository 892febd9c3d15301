// Linear probing over a power-of-two table kept at most half full; a removal shifts the
// slots behind it back, so that no tombstones slow the counting of a long run.
#include "core/word_counts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/checksum.h"

namespace qlm {

namespace {

constexpr std::size_t kFirstSlots = 1024;

// The table's own hash, never stored: a form of up to 16 letters (nearly every one) is taken
// as two words at once, a longer one by the file's hash.
std::uint64_t hash_form(std::string_view form) {
    if (form.size() > 16) return hash64(form.data(), form.size());
    std::uint64_t words[2] = {0, 0};
    std::memcpy(words, form.data(), form.size());
    std::uint64_t h = (words[0] * 0x9E3779B97F4A7C15u) ^ ((words[1] + form.size()) * 0xC2B2AE3D27D4EB4Fu);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

}  // namespace

WordCounts::WordCounts() : slots_(kFirstSlots) {}

void WordCounts::clear() {
    slots_.assign(kFirstSlots, Slot());
    arena_.clear();
    used_ = 0;
}

const WordCounts::Slot* WordCounts::find_slot(std::string_view form, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.length == 0) return nullptr;
        if (slot.hash == hash && form_of(slot) == form) return &slot;
    }
}

WordCounts::Slot* WordCounts::slot_for(std::string_view form, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.length == 0 || (slot.hash == hash && form_of(slot) == form)) return &slot;
    }
}

WordCounts::Slot& WordCounts::insert(std::string_view form) {
    if (form.empty() || form.size() > kLongestForm) throw std::length_error("word form out of bounds");
    const std::uint64_t hash = hash_form(form);
    Slot* slot = slot_for(form, hash);
    if (slot->length != 0) return *slot;
    if ((used_ + 1) * 2 > slots_.size()) {
        grow();
        slot = slot_for(form, hash);
    }
    slot->hash = hash;
    slot->offset = static_cast<std::uint32_t>(arena_.size());
    slot->length = static_cast<std::uint8_t>(form.size());
    arena_.append(form);
    ++used_;
    return *slot;
}

void WordCounts::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.length == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].length != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void WordCounts::add(std::string_view form, std::uint64_t count, std::uint64_t capitalised) {
    Slot& slot = insert(form);
    const bool own = slot.counts.own;
    slot.counts = summed_counts(slot.counts, {count, capitalised, false});
    slot.counts.own = own;
}

void WordCounts::add(std::string_view form, const FormCounts& counts) {
    Slot& slot = insert(form);
    slot.counts = summed_counts(slot.counts, counts);
}

void WordCounts::merge(const WordCounts& other) {
    for (const Slot& slot : other.slots_)
        if (slot.length != 0) add(other.form_of(slot), slot.counts);
}

void WordCounts::mark_own(std::string_view form) { insert(form).counts.own = true; }

bool WordCounts::remove(std::string_view form) {
    if (form.empty() || form.size() > kLongestForm) return false;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t hash = hash_form(form);
    std::size_t hole = hash & mask;
    for (;; hole = (hole + 1) & mask) {
        const Slot& slot = slots_[hole];
        if (slot.length == 0) return false;
        if (slot.hash == hash && form_of(slot) == form) break;
    }
    if (slots_[hole].counts.own) return false;
    // Every slot after the hole that could have stood in it moves back into it.
    for (std::size_t next = (hole + 1) & mask; slots_[next].length != 0; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].hash & mask;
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
        if (slot.length != 0 && (slot.counts.own || slot.counts.count >= least)) kept.push_back(slot);
    rebuild(std::move(kept));
}

void WordCounts::rebuild(std::vector<Slot> kept) {
    std::size_t size = kFirstSlots;
    while (size < kept.size() * 2) size *= 2;
    slots_.assign(size, Slot());
    used_ = kept.size();
    const std::size_t mask = size - 1;
    for (const Slot& slot : kept) {
        std::size_t i = slot.hash & mask;
        while (slots_[i].length != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

const FormCounts* WordCounts::find(std::string_view form) const {
    if (form.empty() || form.size() > kLongestForm) return nullptr;
    const Slot* slot = find_slot(form, hash_form(form));
    return slot ? &slot->counts : nullptr;
}

std::vector<FormEntry> WordCounts::sorted() const {
    // The slots are put in order by their first eight letters as one number, the rest looked
    // at only where those are the same; then the entries are made. A sort moves no strings.
    struct Key {
        std::uint64_t first_letters;
        const Slot* slot;
    };
    std::vector<Key> order;
    order.reserve(used_);
    for (const Slot& slot : slots_) {
        if (slot.length == 0) continue;
        unsigned char bytes[8] = {};
        std::memcpy(bytes, arena_.data() + slot.offset, std::min<std::size_t>(slot.length, 8));
        std::uint64_t first = 0;
        for (unsigned char byte : bytes) first = first << 8 | byte;
        order.push_back({first, &slot});
    }
    std::sort(order.begin(), order.end(), [this](const Key& a, const Key& b) {
        if (a.first_letters != b.first_letters) return a.first_letters < b.first_letters;
        return form_of(*a.slot) < form_of(*b.slot);
    });
    std::vector<FormEntry> entries;
    entries.reserve(used_);
    for (const Key& key : order) entries.push_back({std::string(form_of(*key.slot)), key.slot->counts});
    return entries;
}

}  // namespace qlm
