// The typos that qlm evaluate makes from the words of a text, as a hand makes them: a letter
// replaced by another, a letter left out, a letter put in, two neighbours swapped.
//
// They depend on the seed and on the word and its place alone (its line and its offset in
// that line as the builder reads it), never on the dictionary, the thread or the order in
// which words are met, and the generator is written out here rather than taken from the
// standard library, whose distributions differ between library versions: the same seed
// gives the same typos on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlm {

enum class TypoKind : std::uint8_t { Replaced, Omitted, Inserted, Swapped };
inline constexpr int kTypoKinds = 4;
inline constexpr const char* kTypoKindNames[kTypoKinds] = {"replaced", "omitted", "inserted", "swapped"};

// Words shorter than this give no typos: a typo of a three-letter word is mostly another word.
inline constexpr std::size_t kShortestTypoWord = 4;
// A typo is at most one letter longer than its word, which is at most a piece long.
inline constexpr std::size_t kLongestTypo = 256;

// SplitMix64 (Steele, Lea and Flood): small, fast, and the same numbers everywhere.
class TypoRandom {
public:
    explicit TypoRandom(std::uint64_t state) : state_(state) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15u;
        return mix(state_);
    }
    // 0 .. n - 1, from the top 32 bits of the next number (n is small: the bias is below
    // one in ten million).
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }

    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// Where a word stands: the number of its line in its text (from 1) and the offset of its
// first letter in that line once converted to code page 866 (from 0), which is the same
// whichever encoding the text came in.
struct WordPlace {
    std::uint64_t line = 1;
    std::uint64_t offset = 0;
};

// The numbers that make the typos of the word at this place.
TypoRandom random_for_word(std::uint64_t seed, WordPlace place);

// Writes one typo of the word (CP866 letters, length of at least kShortestTypoWord) into
// out, which holds kLongestTypo bytes, and gives its length. A swap whose neighbours are the
// same letter (е and ё are) moves on to the next pair, and, in a word with no two different
// neighbours, becomes a replacement: kind says what was made.
std::size_t make_typo(const char* word, std::size_t length, TypoKind& kind, TypoRandom& random, char* out);

// The count typos of a word, the kinds one after the other from one the numbers pick:
// calls on_typo(kind, letters, length) for each.
template <typename OnTypo>
void for_each_typo(const char* word, std::size_t length, WordPlace place, std::uint64_t seed, unsigned count,
                   OnTypo&& on_typo) {
    if (length < kShortestTypoWord || count == 0) return;
    TypoRandom random = random_for_word(seed, place);
    const std::uint32_t first_kind = random.below(kTypoKinds);
    char typo[kLongestTypo];
    for (unsigned k = 0; k < count; ++k) {
        auto kind = static_cast<TypoKind>((first_kind + k) % kTypoKinds);
        const std::size_t typo_length = make_typo(word, length, kind, random, typo);
        on_typo(kind, static_cast<const char*>(typo), typo_length);
    }
}

}  // namespace qlm
