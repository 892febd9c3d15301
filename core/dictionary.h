// The in-memory dictionary: one block of LetterSets whose layout is also the file's image,
// and the four record operations through which the line scanner adds or removes entries.
//
// Layout of the 143,492-byte image (each LetterSet 4 bytes, least significant byte first,
// whatever the host's byte order):
//   QuadTable     offset 0        32 x 32 x 32 sets, [a][b][c] has bit d for "abcd" in a word
//   TripleTable   offset 131,072  3 x 32 x 32 sets by TriplePlace: whole word, head, tail
//   PairTable     offset 143,360  32 sets, [a] has bit b for the two-letter word "ab"
//   SingleSet     offset 143,488  one set of the one-letter words
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/letters.h"

namespace qlm {

inline constexpr std::size_t kDictionarySize = 143'492;
inline constexpr std::size_t kQuadTableOffset = 0;
inline constexpr std::size_t kTripleTableOffset = 131'072;
inline constexpr std::size_t kTripleTableSize = 4'096;
inline constexpr std::size_t kPairTableOffset = 143'360;
inline constexpr std::size_t kSingleSetOffset = 143'488;
inline constexpr std::size_t kLetterSetCount = kDictionarySize / 4;
inline constexpr std::uint32_t kDictionaryBits = kDictionarySize * 8;

enum TriplePlace : std::uint8_t { WholeWord = 0, WordHead = 1, WordTail = 2 };

struct Dictionary {
    std::uint8_t image[kDictionarySize];
};

// A zero-filled dictionary, or null when there is no memory for it.
std::unique_ptr<Dictionary> allocate_dictionary();

constexpr std::size_t quad_offset(LetterCode a, LetterCode b, LetterCode c) {
    return kQuadTableOffset + ((std::size_t{a} * 32 + b) * 32 + c) * 4;
}
constexpr std::size_t triple_offset(TriplePlace place, LetterCode a, LetterCode b) {
    return kTripleTableOffset + place * kTripleTableSize + (std::size_t{a} * 32 + b) * 4;
}
constexpr std::size_t pair_offset(LetterCode a) { return kPairTableOffset + std::size_t{a} * 4; }

// Sets in target every bit that after has and before lacks: the additions that turned before
// into after, made again on another dictionary.
void add_entries_gained(Dictionary& target, const Dictionary& after, const Dictionary& before);

LetterSet read_letter_set(const Dictionary& dictionary, std::size_t offset);
void write_letter_set(Dictionary& dictionary, std::size_t offset, LetterSet set);

// What the record operations work on: the builder's dictionary and its two flags.
struct RecordState {
    Dictionary* dictionary = nullptr;
    bool exclude_mode = false;        // clear bits instead of setting them
    bool dictionary_changed = false;  // raised by every record that passes its letter check
};

// Each takes the position of the combination's first letter and records only when all its
// characters (4, 3, 2 or 1) are Cyrillic letters.
void record_quad(RecordState& state, const char* text);
void record_triple(RecordState& state, const char* text, TriplePlace place);
void record_pair(RecordState& state, const char* text);
void record_single(RecordState& state, const char* text);

}  // namespace qlm
