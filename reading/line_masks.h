// The builder's fastest way to the combinations of a line: every test of the scanner asked of
// all positions at once, as bit masks over the line (bit i for position i), so that the work
// makes no branch on the text's letters. for_each_combination gives the same combinations one
// by one; the tests hold the two together.
//
// Each word test is an AND of shifted masks: a head at i needs a letter at i, a word start
// before it, letters at i + 1 and i + 2, no capital there, and a letter or a line-breaking
// hyphen at i + 3; a tail at i needs three letters, no capital in the last two, a letter or a
// continuation before and a delimiter other than the hyphen after; and so on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reading/combinations.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qlm {

namespace line_masks {

// What a character is, for the masks.
inline constexpr std::uint8_t kLetter = 1;
inline constexpr std::uint8_t kCapital = 2;
inline constexpr std::uint8_t kDelimiter = 4;
inline constexpr std::uint8_t kEndsTail = 8;   // a delimiter other than the hyphen-minus
inline constexpr std::uint8_t kEndsWord = 16;  // a delimiter other than the full stop
inline constexpr std::uint8_t kSpace = 32;
inline constexpr int kFlagCount = 6;

// Words of 64 positions: a piece's line and the positions its tests look at past its end.
inline constexpr std::size_t kWords = 5;

// The flags of a byte in the high byte, its LetterCode in the low five bits.
constexpr std::array<std::uint16_t, 256> make_entries() {
    std::array<std::uint16_t, 256> entries{};
    for (unsigned c = 0; c < 256; ++c) {
        auto byte = static_cast<unsigned char>(c);
        unsigned flags = 0;
        unsigned code = 0;
        if (is_cyrillic_letter(byte)) {
            flags |= kLetter;
            code = letter_code(byte);
        }
        if (is_cyrillic_capital(byte)) flags |= kCapital;
        if (character_class::is_delimiter_byte(byte)) {
            flags |= kDelimiter;
            if (byte != '-') flags |= kEndsTail;
            if (byte != '.') flags |= kEndsWord;
        }
        if (byte == ' ') flags |= kSpace;
        entries[c] = static_cast<std::uint16_t>(flags << 8 | code);
    }
    return entries;
}

inline constexpr std::array<std::uint16_t, 256> kEntries = make_entries();

// Bit masks of one line, a flag each, position i in bit i % 64 of word i / 64.
struct Masks {
    std::uint64_t flag[kFlagCount][kWords];
};

// Per thread: the line's flags byte by byte and its running four-letter indices.
struct Scratch {
    alignas(16) std::uint8_t flags[kWords * 64] = {};
    std::uint32_t index[kWords * 64] = {};
};

// The flags of 64 positions, one mask per flag.
inline void gather_word(const std::uint8_t* flags, std::uint64_t (&out)[kFlagCount]) {
#if defined(__SSE2__)
    for (int k = 0; k < kFlagCount; ++k) out[k] = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 16 * part));
        // Shifting bit k of every byte to its top bit, where movemask finds it.
        out[0] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 7)))) << (16 * part);
        out[1] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 6)))) << (16 * part);
        out[2] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 5)))) << (16 * part);
        out[3] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 4)))) << (16 * part);
        out[4] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 3)))) << (16 * part);
        out[5] |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(v, 2)))) << (16 * part);
    }
#else
    for (int k = 0; k < kFlagCount; ++k) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 8; ++part) {
            std::uint64_t eight;
            std::memcpy(&eight, flags + 8 * part, 8);
            // The bit k of eight bytes gathered into one byte, the first byte's lowest.
            std::uint64_t bits = ((eight >> k) & 0x0101010101010101ULL) * 0x0102040810204080ULL >> 56;
            mask |= bits << (8 * part);
        }
        out[k] = mask;
    }
#endif
}

// Bit i of the result is bit i + k of mask (k of 1 to 3): what stands k places after i.
inline std::uint64_t after(const std::uint64_t* mask, std::size_t w, unsigned k) {
    return (mask[w] >> k) | (mask[w + 1] << (64 - k));
}
// Bit i of the result is bit i - 1 of mask; before the line's start stands start_bit.
inline std::uint64_t before(const std::uint64_t* mask, std::size_t w, std::uint64_t start_bit) {
    return (mask[w] << 1) | (w == 0 ? start_bit : mask[w - 1] >> 63);
}

template <typename Set>
inline void each_bit(std::uint64_t mask, std::size_t base, Set&& set) {
    while (mask != 0) {
        set(base + static_cast<std::size_t>(__builtin_ctzll(mask)));
        mask &= mask - 1;
    }
}

}  // namespace line_masks

// Sets in image the bit of every combination that the line gives and gives how many it set
// (so whether a record would have raised dictionary_changed). The line has at most 254
// characters and no zero byte, like for_each_combination's.
inline std::uint64_t record_line(const char* line, std::size_t length, bool continued, std::uint8_t* image,
                                 line_masks::Scratch& scratch) {
    using namespace line_masks;
    const auto* t = reinterpret_cast<const unsigned char*>(line);
    if (length > kPieceLength) {
        std::uint64_t count = 0;
        for_each_combination(line, length, continued, [&](std::size_t, std::uint32_t bit) {
            set_image_bit(image, bit);
            ++count;
        });
        return count;
    }

    // The flags byte by byte, and at each position the LetterCodes of it and the three
    // before: each index is made of four codes afresh, not from the one before, so that the
    // positions do not wait on each other.
    std::uint32_t codes = 0;  // of the positions up to i, the last one lowest, five bits each
    for (std::size_t i = 0; i < length; ++i) {
        std::uint16_t entry = kEntries[t[i]];
        scratch.flags[i] = static_cast<std::uint8_t>(entry >> 8);
        codes = (codes << 5) | (entry & 0x1F);
        scratch.index[i] = codes & 0xFFFFF;
    }
    std::size_t words = (length + 63) / 64;

    Masks m;
    for (std::size_t w = 0; w <= words; ++w) {
        std::uint64_t word[kFlagCount];
        gather_word(scratch.flags + 64 * w, word);
        // Past the end of the line, whatever the scratch holds there: the end is a delimiter
        // of every kind and counts as a space.
        std::uint64_t past_end = w * 64 >= length ? ~std::uint64_t{0}
                                 : length - w * 64 >= 64 ? 0
                                                         : ~std::uint64_t{0} << (length - w * 64);
        m.flag[0][w] = word[0] & ~past_end;
        m.flag[1][w] = word[1] & ~past_end;
        for (int k = 2; k < kFlagCount; ++k) m.flag[k][w] = word[k] | past_end;
    }
    const std::uint64_t* L = m.flag[0];
    const std::uint64_t* C = m.flag[1];
    const std::uint64_t* D = m.flag[2];
    const std::uint64_t* T = m.flag[3];
    const std::uint64_t* W = m.flag[4];
    const std::uint64_t* S = m.flag[5];

    // The first character that is neither a space nor a tab; the last that is not a space.
    std::size_t first = 0;
    while (first < length && (t[first] == ' ' || t[first] == '\t')) ++first;
    std::size_t end = length;
    while (end > 0 && t[end - 1] == ' ') --end;
    std::uint64_t continuation[kWords + 1] = {};
    std::uint64_t hyphen_at_end[kWords + 1] = {};
    if (continued && first < length) continuation[first / 64] = std::uint64_t{1} << (first % 64);
    if (end > 0 && t[end - 1] == '-') hyphen_at_end[(end - 1) / 64] = std::uint64_t{1} << ((end - 1) % 64);

    std::uint64_t count = 0;
    auto set = [&](std::uint32_t bit) {
        set_image_bit(image, bit);
        ++count;
    };
    const std::uint32_t* index = scratch.index;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t letters = L[w] & after(L, w, 1) & after(L, w, 2);  // three letters from i
        std::uint64_t no_capitals = ~(after(C, w, 1) | after(C, w, 2));   // in the second and third
        std::uint64_t standalone = before(D, w, 1) & ~continuation[w];
        std::uint64_t three = letters & no_capitals;
        std::uint64_t quads = three & after(L, w, 3) & ~after(C, w, 3);
        std::uint64_t heads = three & standalone & (after(L, w, 3) | after(hyphen_at_end, w, 3));
        std::uint64_t tails = three & after(T, w, 3) & (before(L, w, 0) | continuation[w]);
        std::uint64_t wholes = three & standalone & after(W, w, 3) & ~after(hyphen_at_end, w, 3);
        std::uint64_t pairs = L[w] & after(L, w, 1) & ~after(C, w, 1) & standalone & after(W, w, 2) &
                              ~after(hyphen_at_end, w, 2);
        std::uint64_t singles = L[w] & ~C[w] & before(S, w, 1) & after(S, w, 1);
        std::size_t base = 64 * w;
        each_bit(quads, base, [&](std::size_t i) { set(kQuadBits + index[i + 3]); });
        each_bit(heads, base, [&](std::size_t i) { set(kTripleBits + WordHead * kTriplePlaceBits + (index[i + 2] & 0x7FFF)); });
        each_bit(tails, base, [&](std::size_t i) { set(kTripleBits + WordTail * kTriplePlaceBits + (index[i + 2] & 0x7FFF)); });
        each_bit(wholes, base, [&](std::size_t i) { set(kTripleBits + WholeWord * kTriplePlaceBits + (index[i + 2] & 0x7FFF)); });
        each_bit(pairs, base, [&](std::size_t i) { set(kPairBits + (index[i + 1] & 0x3FF)); });
        each_bit(singles, base, [&](std::size_t i) { set(kSingleBits + (index[i] & 0x1F)); });
    }
    return count;
}

}  // namespace qlm
