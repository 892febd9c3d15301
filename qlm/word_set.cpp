// The short words in a table of their own (a text adds millions of them, almost all
// already there, so a probe must be cheap), the long ones in a set of strings.
#include "qlm/word_set.h"

#include "qlm/typos.h"

namespace qlm {

namespace {

constexpr std::size_t kFirstSlots = 1 << 12;
// Bits of the filter per word: about one typo in this many that is no word gets past it.
constexpr std::size_t kFilterBitsPerWord = 16;
constexpr std::size_t kFewestFilterBits = 1 << 16;

}  // namespace

std::string WordSet::folded(const char* letters, std::size_t length) {
    std::string key(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        key[i] = static_cast<char>(letter_code(static_cast<unsigned char>(letters[i])));
    return key;
}

void WordSet::add_long(const char* letters, std::size_t length) { long_words_.insert(folded(letters, length)); }

// A number for a long word, from its LetterCodes, for the filter alone.
std::uint64_t WordSet::long_word_number(const char* letters, std::size_t length) {
    std::uint64_t number = length;
    for (std::size_t i = 0; i < length; ++i)
        number = TypoRandom::mix(number ^ letter_code(static_cast<unsigned char>(letters[i])));
    return number;
}

bool WordSet::contains_long(const char* letters, std::size_t length) const {
    if (!filter_.empty()) {
        const std::uint64_t bit = filter_bit(long_word_number(letters, length));
        if ((filter_[bit >> 6] >> (bit & 63) & 1) == 0) return false;
    }
    return long_words_.count(folded(letters, length)) != 0;
}

void WordSet::merge(WordSet& other) {
    for (std::uint64_t key : other.slots_)
        if (key != 0) insert(key);
    long_words_.merge(other.long_words_);
    other.slots_.clear();
    other.short_count_ = 0;
    other.recent_.assign(other.recent_.size(), 0);
    other.long_words_.clear();
}

void WordSet::freeze() {
    std::size_t bits = kFewestFilterBits;
    while (bits < kFilterBitsPerWord * size()) bits *= 2;
    filter_.assign(bits / 64, 0);
    filter_mask_ = bits - 1;
    auto mark = [&](std::uint64_t number) {
        const std::uint64_t bit = filter_bit(number);
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    for (std::uint64_t key : slots_)
        if (key != 0) mark(key);
    // The long words are kept folded: their LetterCodes are the bytes.
    for (const std::string& word : long_words_) {
        std::uint64_t number = word.size();
        for (char code : word) number = TypoRandom::mix(number ^ static_cast<unsigned char>(code));
        mark(number);
    }
}

void WordSet::insert(std::uint64_t key) {
    if (4 * (short_count_ + 1) > 3 * slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = TypoRandom::mix(key) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return;
        if (slots_[i] == 0) {
            slots_[i] = key;
            ++short_count_;
            return;
        }
    }
}

bool WordSet::contains_packed(std::uint64_t key) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = TypoRandom::mix(key) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return true;
        if (slots_[i] == 0) return false;
    }
}

void WordSet::grow() {
    std::vector<std::uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSlots : 2 * old.size(), 0);
    short_count_ = 0;
    for (std::uint64_t key : old)
        if (key != 0) insert(key);
}

}  // namespace qlm
