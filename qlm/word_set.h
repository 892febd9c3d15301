// The words of the texts, as qlm evaluate asks of a typo whether it is one of them: letters
// compared by LetterCode, so that case does not matter and ё is е. Only words of three
// letters or more are kept, since no typo is shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "reading/combinations.h"

namespace qlm {

class WordSet {
public:
    static constexpr std::size_t kShortestWord = 3;
    // Up to twelve letters fit one number: five bits each, and the length above them. Such
    // numbers are never 0.
    static constexpr std::size_t kPackedLetters = 12;

    // The number of a word of kShortestWord to kPackedLetters letters, from the LetterCodes
    // of its letters, five bits each, the first letter highest.
    static std::uint64_t packed_codes(std::uint64_t codes, std::size_t length) {
        return (std::uint64_t{length} << (5 * length)) | codes;
    }
    static std::uint64_t packed(const char* letters, std::size_t length) {
        using namespace character_class;
        std::uint64_t codes = 0;
        for (std::size_t i = 0; i < length; ++i)
            codes = (codes << 5) | (kClasses[static_cast<unsigned char>(letters[i])] & kCodeMask);
        return packed_codes(codes, length);
    }

    // A word of kShortestWord to kPackedLetters letters, by its number.
    void add_packed(std::uint64_t key) {
        // Most words of a text are words it had a moment ago: those end here.
        std::uint64_t& recent = recent_[(key * 0x9E3779B97F4A7C15u) >> (64 - kRecentBits)];
        if (recent == key) return;
        recent = key;
        insert(key);
    }
    // A longer word; the letters are CP866 Russian letters.
    void add_long(const char* letters, std::size_t length);

    bool contains(const char* letters, std::size_t length) const {
        if (length < kShortestWord) return false;
        if (length > kPackedLetters) return contains_long(letters, length);
        return contains_number(packed(letters, length));
    }
    // A word of kShortestWord to kPackedLetters letters, by its number.
    bool contains_number(std::uint64_t key) const {
        if (!filter_.empty()) {
            const std::uint64_t bit = filter_bit(key);
            if ((filter_[bit >> 6] >> (bit & 63) & 1) == 0) return false;
        }
        return contains_packed(key);
    }

    // Takes in the words of another set, which is left empty.
    void merge(WordSet& other);
    // Makes the asking quicker once every word is in: most typos are no word, and a bit map
    // small enough for a core's own cache tells most of them at once. Nothing may be added
    // afterwards.
    void freeze();
    std::size_t size() const { return short_count_ + long_words_.size(); }

private:
    static constexpr int kRecentBits = 12;

    std::uint64_t filter_bit(std::uint64_t key) const { return ((key * 0xD6E8FEB86659FD93u) >> 20) & filter_mask_; }
    static std::string folded(const char* letters, std::size_t length);
    static std::uint64_t long_word_number(const char* letters, std::size_t length);
    void insert(std::uint64_t key);
    bool contains_packed(std::uint64_t key) const;
    bool contains_long(const char* letters, std::size_t length) const;
    void grow();

    std::vector<std::uint64_t> slots_;  // open addressing; a power of two in size, or empty
    std::size_t short_count_ = 0;
    std::vector<std::uint64_t> recent_ = std::vector<std::uint64_t>(std::size_t{1} << kRecentBits, 0);
    std::vector<std::uint64_t> filter_;  // after freeze(): a bit set for every word
    std::uint64_t filter_mask_ = 0;
    std::unordered_set<std::string> long_words_;
};

}  // namespace qlm
