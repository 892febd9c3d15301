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

// SplitMix64 (Steele, Lea and Flood): small, fast, and the same numbers everywhere. Each
// number gives two draws, its high half first.
class TypoRandom {
public:
    explicit TypoRandom(std::uint64_t state) : state_(state) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15u;
        return mix(state_);
    }
    // 0 .. n - 1, from 32 bits (n is small: the bias is below one in ten million).
    std::uint32_t below(std::uint32_t n) {
        std::uint64_t bits;
        if (spare_) {
            bits = half_;
        } else {
            const std::uint64_t number = next();
            bits = number >> 32;
            half_ = number & 0xFFFFFFFFu;
        }
        spare_ = !spare_;
        return static_cast<std::uint32_t>((bits * n) >> 32);
    }

    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
    std::uint64_t half_ = 0;
    bool spare_ = false;
};

// Where a word stands: the number of its line in its text (from 1) and the offset of its
// first letter in that line once converted to code page 866 (from 0), which is the same
// whichever encoding the text came in.
struct WordPlace {
    std::uint64_t line = 1;
    std::uint64_t offset = 0;
};

// The numbers that make the typos of the word at this place: the seed mixed with the line,
// then with the offset. The words of a line share the first two steps.
class TypoSeeds {
public:
    explicit TypoSeeds(std::uint64_t seed) : seed_(TypoRandom::mix(seed + 0x9E3779B97F4A7C15u)) {}
    void start_line(std::uint64_t line) { line_ = TypoRandom::mix(seed_ ^ line); }
    TypoRandom at_offset(std::uint64_t offset) const { return TypoRandom(TypoRandom::mix(line_ ^ offset)); }

private:
    std::uint64_t seed_;
    std::uint64_t line_ = 0;
};

inline TypoRandom random_for_word(std::uint64_t seed, WordPlace place) {
    TypoSeeds seeds(seed);
    seeds.start_line(place.line);
    return seeds.at_offset(place.offset);
}

// Writes one typo of the word (CP866 letters, length of at least kShortestTypoWord) into
// out, which holds kLongestTypo bytes, and gives its length. A swap whose neighbours are the
// same letter (е and ё are) moves on to the next pair, and, in a word with no two different
// neighbours, becomes a replacement: kind says what was made.
std::size_t make_typo(const char* word, std::size_t length, TypoKind& kind, TypoRandom& random, char* out);

// The count typos of a word, the kinds one after the other from one the numbers pick:
// calls on_typo(kind, letters, length) for each.
template <typename OnTypo>
void for_each_typo(const char* word, std::size_t length, TypoRandom random, unsigned count, OnTypo&& on_typo) {
    if (length < kShortestTypoWord || count == 0) return;
    const std::uint32_t first_kind = random.below(kTypoKinds);
    char typo[kLongestTypo];
    for (unsigned k = 0; k < count; ++k) {
        auto kind = static_cast<TypoKind>((first_kind + k) % kTypoKinds);
        const std::size_t typo_length = make_typo(word, length, kind, random, typo);
        on_typo(kind, static_cast<const char*>(typo), typo_length);
    }
}

template <typename OnTypo>
void for_each_typo(const char* word, std::size_t length, WordPlace place, std::uint64_t seed, unsigned count,
                   OnTypo&& on_typo) {
    if (length < kShortestTypoWord || count == 0) return;
    for_each_typo(word, length, random_for_word(seed, place), count, on_typo);
}

}  // namespace qlm
