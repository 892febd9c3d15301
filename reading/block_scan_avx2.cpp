// The tile scan with AVX2, BMI1, BMI2 and POPCNT; compiled for those instructions function by
// function, so that the rest of the program runs on any x86-64 CPU.
#include "reading/block_scan_avx2.h"

#include <array>
#include <cstring>
#include <limits>

#include "core/image_bits.h"
#include "reading/character_classes.h"
#include "reading/pieces.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QLM_AVX2 1
#define QLM_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define QLM_AVX2 0
#endif

namespace qlm {

namespace avx2 {

namespace {

// The nibble tables that tell the delimiters (the zero byte aside, which a piece scan takes):
// a byte is one when lo[its low nibble] & hi[its high nibble] is not zero.
struct NibbleTables {
    std::array<std::uint8_t, 16> lo{};
    std::array<std::uint8_t, 16> hi{};
};

constexpr bool mask_delimiter(unsigned byte) {
    return byte != 0 && character_class::is_delimiter_byte(static_cast<unsigned char>(byte));
}

constexpr NibbleTables make_delimiter_nibbles() {
    NibbleTables tables;
    unsigned next = 0;
    for (unsigned high = 0; high < 16; ++high) {
        bool any = false;
        for (unsigned low = 0; low < 16; ++low) any = any || mask_delimiter(high * 16 + low);
        if (any) tables.hi[high] = static_cast<std::uint8_t>(1u << next++);
    }
    for (unsigned high = 0; high < 16; ++high)
        for (unsigned low = 0; low < 16; ++low)
            if (mask_delimiter(high * 16 + low)) tables.lo[low] = static_cast<std::uint8_t>(tables.lo[low] | tables.hi[high]);
    return tables;
}

inline constexpr NibbleTables kDelimiterNibbles = make_delimiter_nibbles();

constexpr bool nibbles_tell_every_delimiter() {
    for (unsigned byte = 0; byte < 256; ++byte) {
        bool told = (kDelimiterNibbles.lo[byte & 15] & kDelimiterNibbles.hi[byte >> 4]) != 0;
        if (told != mask_delimiter(byte)) return false;
    }
    return true;
}
static_assert(nibbles_tell_every_delimiter(), "the delimiters' high nibbles need more than eight bits");

inline std::uint64_t after(const std::uint64_t* mask, std::size_t slot, unsigned k) {
    return (mask[slot] >> k) | (mask[slot + 1] << (64 - k));
}
inline std::uint64_t before(const std::uint64_t* mask, std::size_t slot) {
    return (mask[slot] << 1) | (mask[slot - 1] >> 63);
}


inline bool is_letter(char c) { return is_cyrillic_letter(static_cast<unsigned char>(c)); }

#if QLM_AVX2

QLM_AVX2_TARGET inline std::uint64_t two_halves(__m256i low, __m256i high) {
    return std::uint64_t(unsigned(_mm256_movemask_epi8(low))) | std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
}

// The classes of 64 bytes into slot, their LetterCodes into codes.
QLM_AVX2_TARGET inline void classify_window(const char* text, Tile& tile, std::size_t slot, std::uint8_t* codes) {
    const __m256i lo_table = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDelimiterNibbles.lo.data())));
    const __m256i hi_table = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDelimiterNibbles.hi.data())));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i letter[2], capital[2], delimiter[2], space[2], hyphen[2], period[2], feed[2], cr[2], zero[2];
    for (int half = 0; half < 2; ++half) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * half));
        // As signed bytes: А..п are -128..-81, р..ё -32..-15, А..Я -128..-97.
        letter[half] = _mm256_or_si256(
            _mm256_cmpgt_epi8(_mm256_set1_epi8(-80), v),
            _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-33)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-14), v)));
        capital[half] = _mm256_cmpgt_epi8(_mm256_set1_epi8(-96), v);
        __m256i low = _mm256_and_si256(v, nibble);
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        delimiter[half] = _mm256_cmpeq_epi8(
            _mm256_and_si256(_mm256_shuffle_epi8(lo_table, low), _mm256_shuffle_epi8(hi_table, high)),
            _mm256_setzero_si256());
        space[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
        hyphen[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'));
        period[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'));
        feed[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
        cr[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'));
        zero[half] = _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
        // LetterCode: the low five bits, 16 more for р..я, and 5 for Ё and ё.
        __m256i code = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi8(0x1F)),
                                       _mm256_and_si256(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(0x0E)), _mm256_set1_epi8(0x10)));
        __m256i yo = _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xFE))),
                                       _mm256_set1_epi8(static_cast<char>(0xF0)));
        code = _mm256_blendv_epi8(code, _mm256_set1_epi8(5), yo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + 32 * half), code);
    }
    tile.letter[slot] = two_halves(letter[0], letter[1]);
    tile.capital[slot] = two_halves(capital[0], capital[1]);
    tile.delimiter[slot] = ~two_halves(delimiter[0], delimiter[1]);
    tile.space[slot] = two_halves(space[0], space[1]);
    tile.hyphen[slot] = two_halves(hyphen[0], hyphen[1]);
    tile.period[slot] = two_halves(period[0], period[1]);
    tile.feed[slot] = two_halves(feed[0], feed[1]);
    tile.cr[slot] = two_halves(cr[0], cr[1]);
    tile.bad[slot] = two_halves(zero[0], zero[1]);
}

// Positions from valid's first clear bit on stand past the end of the text: a line's end.
inline void end_text_at(Tile& tile, std::size_t slot, std::uint64_t valid) {
    tile.letter[slot] &= valid;
    tile.capital[slot] &= valid;
    tile.hyphen[slot] &= valid;
    tile.period[slot] &= valid;
    tile.feed[slot] &= valid;
    tile.cr[slot] &= valid;
    tile.bad[slot] &= valid;
    tile.delimiter[slot] |= ~valid;
    tile.space[slot] |= ~valid;
}

inline void make_line_end_slot(Tile& tile, std::size_t slot) {
    end_text_at(tile, slot, 0);
    tile.end_hyphen[slot] = 0;
    tile.continuation[slot] = 0;
}

inline std::uint64_t valid_below(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The classes of [0, size) and what the lines' ends ask; the line feeds and carriage returns
// that end lines become delimiters and spaces. Gives the number of windows.
QLM_AVX2_TARGET std::size_t classify_tile(const char* text, std::size_t size, Tile& tile) {
    std::size_t windows = (size + 63) / 64;
    for (std::size_t w = 0; w < windows; ++w) classify_window(text + 64 * w, tile, w + 1, tile.codes + 64 * w);
    std::memset(tile.codes + 64 * windows, 0, 128);
    end_text_at(tile, windows, valid_below(size - 64 * (windows - 1)));
    make_line_end_slot(tile, windows + 1);
    // Before the tile: the end of the line before.
    make_line_end_slot(tile, 0);
    for (std::size_t slot = 1; slot <= windows; ++slot) {
        std::uint64_t line_end = tile.feed[slot] | (tile.cr[slot] & after(tile.feed, slot, 1));
        tile.delimiter[slot] |= line_end;
        tile.space[slot] |= line_end;
        tile.bad[slot] |= tile.cr[slot] & after(tile.cr, slot, 1);
        tile.end_hyphen[slot] = 0;
        tile.continuation[slot] = 0;
    }
    return windows;
}

// The image bits of the combinations at the set bits of mask, listed from out on: the first
// of them made without a branch on how many there are, so that the common counts cost no
// misprediction. Writes past the count, up to the first; gives the count.
template <unsigned kFirst>
QLM_AVX2_TARGET inline std::size_t list_bits(std::uint64_t mask, const std::uint32_t* four, std::uint32_t table,
                                                unsigned shift, std::uint32_t* out) {
    std::size_t count = static_cast<std::size_t>(_mm_popcnt_u64(mask));
    for (unsigned k = 0; k < kFirst; ++k) {
        out[k] = table + (four[_tzcnt_u64(mask)] >> shift);
        mask = _blsr_u64(mask);
    }
    for (std::size_t k = kFirst; k < count; ++k) {
        out[k] = table + (four[_tzcnt_u64(mask)] >> shift);
        mask = _blsr_u64(mask);
    }
    return count;
}

// Position k at k, for listing the positions of set bits themselves.
constexpr std::array<std::uint32_t, 65> make_positions() {
    std::array<std::uint32_t, 65> positions{};
    for (std::uint32_t k = 0; k < 65; ++k) positions[k] = k;
    return positions;
}
inline constexpr std::array<std::uint32_t, 65> kPositions = make_positions();

inline void mark(std::uint64_t* mask, std::size_t position) {
    mask[position / 64 + 1] |= std::uint64_t{1} << (position % 64);
}

// The lines of the tile from its start up to the first that a piece scan must take: their
// last hyphens and their continued words marked. Sets clean_end, lines and continued.
QLM_AVX2_TARGET void mark_line_ends(const char* text, std::size_t windows, Tile& tile, TileScan& scan) {
    std::size_t first_bad = std::numeric_limits<std::size_t>::max();
    for (std::size_t slot = 1; slot <= windows; ++slot)
        if (tile.bad[slot] != 0) {
            first_bad = 64 * (slot - 1) + static_cast<std::size_t>(_tzcnt_u64(tile.bad[slot]));
            break;
        }
    // The line feeds listed first, so that one loop takes the lines of the whole tile.
    std::uint32_t* feeds = tile.feeds;
    std::size_t feed_count = 0;
    for (std::size_t slot = 1; slot <= windows; ++slot)
        feed_count += list_bits<2>(tile.feed[slot], kPositions.data(), static_cast<std::uint32_t>(64 * (slot - 1)), 0,
                                   feeds + feed_count);
    std::size_t start = 0;
    bool continued = scan.continued;
    for (std::size_t k = 0; k < feed_count; ++k) {
        {
            std::size_t feed = feeds[k];
            if (feed + 1 - start > kPieceLength || first_bad <= feed) {
                scan.dirty_end = feed + 1;
                goto done;
            }
            if (continued) {
                std::size_t first = start;
                while (text[first] == ' ' || text[first] == '\t') ++first;
                if (is_letter(text[first])) mark(tile.continuation, first);
            }
            std::size_t end = feed;
            if (end > start && text[end - 1] == '\r') --end;
            while (end > start && text[end - 1] == ' ') --end;
            continued = false;
            if (end > start && text[end - 1] == '-') {
                mark(tile.end_hyphen, end - 1);
                continued = end - 1 > start && is_letter(text[end - 2]);
            }
            ++scan.lines;
            start = feed + 1;
        }
    }
done:
    scan.clean_end = start;
    scan.continued = continued;
}

inline void set_bits(std::uint8_t* image, const std::uint32_t* bits, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) set_image_bit(image, bits[k]);
}

QLM_AVX2_TARGET inline __m256i eight_codes(const std::uint8_t* codes) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes)));
}

// Every combination of the windows up to clean_end into image.
QLM_AVX2_TARGET std::uint64_t record_windows(Tile& tile, std::size_t clean_end, std::uint8_t* image) {
    std::size_t windows = (clean_end + 63) / 64;
    end_text_at(tile, windows, valid_below(clean_end - 64 * (windows - 1)));
    make_line_end_slot(tile, windows + 1);
    std::uint64_t found = 0;
    std::size_t held = 0;
    const Tile& c = tile;
    for (std::size_t slot = 1; slot <= windows; ++slot) {
        std::uint64_t L = c.letter[slot];
        if (L == 0) continue;
        std::uint64_t L1 = after(c.letter, slot, 1), L2 = after(c.letter, slot, 2), L3 = after(c.letter, slot, 3);
        std::uint64_t C1 = after(c.capital, slot, 1), C2 = after(c.capital, slot, 2), C3 = after(c.capital, slot, 3);
        std::uint64_t D2 = after(c.delimiter, slot, 2), D3 = after(c.delimiter, slot, 3);
        std::uint64_t P2 = after(c.period, slot, 2), P3 = after(c.period, slot, 3);
        std::uint64_t E2 = after(c.end_hyphen, slot, 2), E3 = after(c.end_hyphen, slot, 3);
        std::uint64_t continuation = c.continuation[slot];
        std::uint64_t standalone = before(c.delimiter, slot) & ~continuation;

        std::uint64_t three = L & L1 & L2 & ~C1 & ~C2;
        std::uint64_t quads = three & L3 & ~C3;
        std::uint64_t heads = three & standalone & (L3 | E3);
        std::uint64_t tails = three & D3 & ~after(c.hyphen, slot, 3) & (before(c.letter, slot) | continuation);
        std::uint64_t wholes = three & standalone & D3 & ~P3 & ~E3;
        std::uint64_t pairs = L & L1 & ~C1 & standalone & D2 & ~P2 & ~E2;
        std::uint64_t singles = L & ~c.capital[slot] & before(c.space, slot) & after(c.space, slot, 1);
        std::uint64_t triples = heads | tails | wholes;
        std::uint64_t words = pairs | singles;
        if ((quads | triples | words) == 0) continue;

        // The four codes from each position. Read from the codes that the first pass stored,
        // never from stores just made: a narrow load from a recent wide store stalls.
        const std::uint8_t* codes = tile.codes + 64 * (slot - 1);
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t* at = codes + 8 * k;
            __m256i four = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(eight_codes(at), 15), _mm256_slli_epi32(eight_codes(at + 1), 10)),
                                           _mm256_or_si256(_mm256_slli_epi32(eight_codes(at + 2), 5), eight_codes(at + 3)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(tile.quads + 8 * k), four);
        }
        const std::uint32_t* four = tile.quads;

        std::uint32_t* out = tile.bits + held;
        out += list_bits<16>(quads, four, kQuadBits, 0, out);
        out += list_bits<4>(heads, four, kTripleBits + WordHead * kTriplePlaceBits, 5, out);
        out += list_bits<4>(tails, four, kTripleBits + WordTail * kTriplePlaceBits, 5, out);
        out += list_bits<2>(wholes, four, kTripleBits + WholeWord * kTriplePlaceBits, 5, out);
        out += list_bits<2>(pairs, four, kPairBits, 10, out);
        out += list_bits<2>(singles, four, kSingleBits, 15, out);
        held = static_cast<std::size_t>(out - tile.bits);
        if (held >= kBitsHeld - 6 * 64) {
            set_bits(image, tile.bits, held);
            found += held;
            held = 0;
        }
    }
    set_bits(image, tile.bits, held);
    return found + held;
}


#endif

}  // namespace

#if QLM_AVX2

QLM_AVX2_TARGET TileScan scan_tile(const char* text, std::size_t size, std::size_t rest, bool continued,
                                        std::uint8_t* image, Tile& tile) {
    TileScan scan;
    scan.continued = continued;
    std::size_t windows = classify_tile(text, size, tile);
    mark_line_ends(text, windows, tile, scan);
    if (scan.clean_end > 0) scan.found = record_windows(tile, scan.clean_end, image);
    if (scan.dirty_end == 0 && scan.clean_end == 0) {
        // No line feed in the tile: the text's last line, or a line longer than the tile.
        const void* feed = size < rest ? std::memchr(text + size, '\n', rest - size) : nullptr;
        scan.dirty_end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1 : rest;
    }
    if (scan.dirty_end == 0) scan.dirty_end = scan.clean_end;
    return scan;
}

#endif

}  // namespace avx2

namespace avx2 {

bool supported() {
#if QLM_AVX2
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

#if !QLM_AVX2
TileScan scan_tile(const char*, std::size_t, std::size_t, bool, std::uint8_t*, Tile&) { return {}; }
#endif

}  // namespace avx2

}  // namespace qlm
