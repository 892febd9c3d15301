// The words of the texts, as qlm evaluate asks of a typo whether it is one of them: letters
// compared by LetterCode, so that case does not matter and ё is е. Only words of three
// letters or more are kept, since no typo is shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace qlm {

class WordSet {
public:
    static constexpr std::size_t kShortestWord = 3;

    // The letters are CP866 Russian letters.
    void add(const char* letters, std::size_t length);
    bool contains(const char* letters, std::size_t length) const;
    // Takes in the words of another set, which is left empty.
    void merge(WordSet& other);
    std::size_t size() const { return short_count_ + long_words_.size(); }

private:
    // Up to twelve letters fit one number: five bits each and the length above them. Such
    // numbers are never 0, which marks a free slot.
    static constexpr std::size_t kPackedLetters = 12;
    static std::uint64_t packed(const char* letters, std::size_t length);
    static std::string folded(const char* letters, std::size_t length);

    void add_packed(std::uint64_t key);
    bool contains_packed(std::uint64_t key) const;
    void grow();

    std::vector<std::uint64_t> slots_;  // open addressing; a power of two in size, or empty
    std::size_t short_count_ = 0;
    std::unordered_set<std::string> long_words_;
};

}  // namespace qlm
