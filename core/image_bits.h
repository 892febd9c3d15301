// A dictionary image as an array of bits: bit b is bit b % 8 of byte b / 8, which is how a
// LetterSet's bits lie in the image (least significant byte first), so ascending bit
// positions are image order. Where each table's bits begin; what the bits mean is
// dictionary.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dictionary.h"

namespace qlm {

// One entry of a dictionary: the position of its bit in the image.
using EntryBit = std::uint32_t;
inline constexpr EntryBit kEntryBitCount = kDictionaryBits;

inline constexpr std::uint32_t kQuadBits = kQuadTableOffset * 8;
inline constexpr std::uint32_t kTripleBits = kTripleTableOffset * 8;
inline constexpr std::uint32_t kTriplePlaceBits = kTripleTableSize * 8;
inline constexpr std::uint32_t kPairBits = kPairTableOffset * 8;
inline constexpr std::uint32_t kSingleBits = kSingleSetOffset * 8;

// The bit of letter in the LetterSet at offset in the image, and of each kind of entry.
constexpr EntryBit letter_set_bit(std::size_t offset, LetterCode letter) {
    return static_cast<EntryBit>(offset * 8 + letter);
}
constexpr EntryBit quad_bit(LetterCode a, LetterCode b, LetterCode c, LetterCode d) {
    return letter_set_bit(quad_offset(a, b, c), d);
}
constexpr EntryBit triple_bit(TriplePlace place, LetterCode a, LetterCode b, LetterCode c) {
    return letter_set_bit(triple_offset(place, a, b), c);
}
constexpr EntryBit pair_bit(LetterCode a, LetterCode b) { return letter_set_bit(pair_offset(a), b); }
constexpr EntryBit single_bit(LetterCode a) { return letter_set_bit(kSingleSetOffset, a); }

inline bool image_bit(const std::uint8_t* image, EntryBit bit) { return (image[bit >> 3] >> (bit & 7)) & 1; }
inline void set_image_bit(std::uint8_t* image, EntryBit bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] | (1u << (bit & 7)));
}
inline void clear_image_bit(std::uint8_t* image, EntryBit bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] & ~(1u << (bit & 7)));
}

inline bool has_entry(const Dictionary& dictionary, EntryBit bit) { return image_bit(dictionary.image, bit); }
inline void add_entry(Dictionary& dictionary, EntryBit bit) { set_image_bit(dictionary.image, bit); }

}  // namespace qlm
