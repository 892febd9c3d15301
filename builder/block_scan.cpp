// The block scan: ordinary lines window by window with AVX2, every other line piece by piece.
#include "block_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "scan_jobs.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QLM_WINDOWS 1
#define QLM_WINDOWS_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define QLM_WINDOWS 0
#endif

namespace qlm {

namespace windows {

// A chunk is scanned in three passes over its windows (classes, line ends, combinations), so
// that its masks stay in the first-level cache.
inline constexpr std::size_t kChunk = 8192;
inline constexpr std::size_t kWindows = kChunk / 64;
// Masks are kept from slot 1; slot 0 is what stands before the chunk (a line's start), and
// the slot after the last window what stands past it (a line's end).
inline constexpr std::size_t kSlots = kWindows + 2;
inline constexpr std::size_t kBitsHeld = 1024;

struct Chunk {
    std::uint64_t letter[kSlots];
    std::uint64_t capital[kSlots];
    std::uint64_t delimiter[kSlots];  // the line's end included: a line feed, a carriage return before it
    std::uint64_t space[kSlots];      // as the one-letter rule sees it: the line's end included
    std::uint64_t hyphen[kSlots];
    std::uint64_t period[kSlots];
    std::uint64_t feed[kSlots];
    std::uint64_t cr[kSlots];
    std::uint64_t bad[kSlots];          // what only a piece-by-piece scan reads right: zero bytes, CR CR
    std::uint64_t end_hyphen[kSlots];   // a line's last character other than a space, a hyphen
    std::uint64_t continuation[kSlots];  // the first letter of a line that continues a broken word
    alignas(32) std::uint8_t codes[kChunk + 128];  // LetterCode by position, anything for others
    alignas(32) std::uint32_t quads[72];  // the LetterCodes of the four characters from each position
    std::uint32_t bits[kBitsHeld + 64];    // image bits found, set a batch at a time
    std::uint32_t feeds[kChunk + 64];      // where the line feeds stand
};

// The nibble tables that tell the delimiters (the zero byte aside, which a piece scan takes):
// a byte is one when lo[its low nibble] & hi[its high nibble] is not zero.
struct NibbleTables {
    std::array<std::uint8_t, 16> lo{};
    std::array<std::uint8_t, 16> hi{};
};

constexpr bool windows_delimiter(unsigned byte) {
    return byte != 0 && character_class::is_delimiter_byte(static_cast<unsigned char>(byte));
}

constexpr NibbleTables make_delimiter_nibbles() {
    NibbleTables tables;
    unsigned next = 0;
    for (unsigned high = 0; high < 16; ++high) {
        bool any = false;
        for (unsigned low = 0; low < 16; ++low) any = any || windows_delimiter(high * 16 + low);
        if (any) tables.hi[high] = static_cast<std::uint8_t>(1u << next++);
    }
    for (unsigned high = 0; high < 16; ++high)
        for (unsigned low = 0; low < 16; ++low)
            if (windows_delimiter(high * 16 + low)) tables.lo[low] = static_cast<std::uint8_t>(tables.lo[low] | tables.hi[high]);
    return tables;
}

inline constexpr NibbleTables kDelimiterNibbles = make_delimiter_nibbles();

constexpr bool nibbles_tell_every_delimiter() {
    for (unsigned byte = 0; byte < 256; ++byte) {
        bool told = (kDelimiterNibbles.lo[byte & 15] & kDelimiterNibbles.hi[byte >> 4]) != 0;
        if (told != windows_delimiter(byte)) return false;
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

// What a chunk's scan did: it scanned [0, clean_end) window by window; [clean_end,
// dirty_end) is a line to be scanned piece by piece (none when the two are equal).
struct ChunkScan {
    std::size_t clean_end = 0;
    std::size_t dirty_end = 0;
    std::uint64_t lines = 0;
    bool continued = false;
    std::uint64_t found = 0;
};

#if QLM_WINDOWS

QLM_WINDOWS_TARGET inline std::uint64_t two_halves(__m256i low, __m256i high) {
    return std::uint64_t(unsigned(_mm256_movemask_epi8(low))) | std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
}

// The classes of 64 bytes into slot, their LetterCodes into codes.
QLM_WINDOWS_TARGET inline void classify_window(const char* text, Chunk& chunk, std::size_t slot, std::uint8_t* codes) {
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
    chunk.letter[slot] = two_halves(letter[0], letter[1]);
    chunk.capital[slot] = two_halves(capital[0], capital[1]);
    chunk.delimiter[slot] = ~two_halves(delimiter[0], delimiter[1]);
    chunk.space[slot] = two_halves(space[0], space[1]);
    chunk.hyphen[slot] = two_halves(hyphen[0], hyphen[1]);
    chunk.period[slot] = two_halves(period[0], period[1]);
    chunk.feed[slot] = two_halves(feed[0], feed[1]);
    chunk.cr[slot] = two_halves(cr[0], cr[1]);
    chunk.bad[slot] = two_halves(zero[0], zero[1]);
}

// Positions from valid's first clear bit on stand past the end of the text: a line's end.
inline void end_text_at(Chunk& chunk, std::size_t slot, std::uint64_t valid) {
    chunk.letter[slot] &= valid;
    chunk.capital[slot] &= valid;
    chunk.hyphen[slot] &= valid;
    chunk.period[slot] &= valid;
    chunk.feed[slot] &= valid;
    chunk.cr[slot] &= valid;
    chunk.bad[slot] &= valid;
    chunk.delimiter[slot] |= ~valid;
    chunk.space[slot] |= ~valid;
}

inline void make_line_end_slot(Chunk& chunk, std::size_t slot) {
    end_text_at(chunk, slot, 0);
    chunk.end_hyphen[slot] = 0;
    chunk.continuation[slot] = 0;
}

inline std::uint64_t valid_below(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The classes of [0, size) and what the lines' ends ask; the line feeds and carriage returns
// that end lines become delimiters and spaces. Gives the number of windows.
QLM_WINDOWS_TARGET std::size_t classify_chunk(const char* text, std::size_t size, Chunk& chunk) {
    std::size_t windows = (size + 63) / 64;
    for (std::size_t w = 0; w < windows; ++w) classify_window(text + 64 * w, chunk, w + 1, chunk.codes + 64 * w);
    std::memset(chunk.codes + 64 * windows, 0, 128);
    end_text_at(chunk, windows, valid_below(size - 64 * (windows - 1)));
    make_line_end_slot(chunk, windows + 1);
    // Before the chunk: the end of the line before.
    make_line_end_slot(chunk, 0);
    for (std::size_t slot = 1; slot <= windows; ++slot) {
        std::uint64_t line_end = chunk.feed[slot] | (chunk.cr[slot] & after(chunk.feed, slot, 1));
        chunk.delimiter[slot] |= line_end;
        chunk.space[slot] |= line_end;
        chunk.bad[slot] |= chunk.cr[slot] & after(chunk.cr, slot, 1);
        chunk.end_hyphen[slot] = 0;
        chunk.continuation[slot] = 0;
    }
    return windows;
}

// The image bits of the combinations at the set bits of mask, listed from out on: the first
// of them made without a branch on how many there are, so that the common counts cost no
// misprediction. Writes past the count, up to the first; gives the count.
template <unsigned kFirst>
QLM_WINDOWS_TARGET inline std::size_t list_bits(std::uint64_t mask, const std::uint32_t* four, std::uint32_t table,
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

// The lines of the chunk from its start up to the first that a piece scan must take: their
// last hyphens and their continued words marked. Sets clean_end, lines and continued.
QLM_WINDOWS_TARGET void mark_line_ends(const char* text, std::size_t windows, Chunk& chunk, ChunkScan& scan) {
    std::size_t first_bad = std::numeric_limits<std::size_t>::max();
    for (std::size_t slot = 1; slot <= windows; ++slot)
        if (chunk.bad[slot] != 0) {
            first_bad = 64 * (slot - 1) + static_cast<std::size_t>(_tzcnt_u64(chunk.bad[slot]));
            break;
        }
    // The line feeds listed first, so that one loop takes the lines of the whole chunk.
    std::uint32_t* feeds = chunk.feeds;
    std::size_t feed_count = 0;
    for (std::size_t slot = 1; slot <= windows; ++slot)
        feed_count += list_bits<2>(chunk.feed[slot], kPositions.data(), static_cast<std::uint32_t>(64 * (slot - 1)), 0,
                                   feeds + feed_count);
    std::size_t start = 0;
    bool continued = scan.continued;
    for (std::size_t k = 0; k < feed_count; ++k) {
        {
            std::size_t feed = feeds[k];
            if (feed + 1 - start > kPieceSize || first_bad <= feed) {
                scan.dirty_end = feed + 1;
                goto done;
            }
            if (continued) {
                std::size_t first = start;
                while (text[first] == ' ' || text[first] == '\t') ++first;
                if (is_letter(text[first])) mark(chunk.continuation, first);
            }
            std::size_t end = feed;
            if (end > start && text[end - 1] == '\r') --end;
            while (end > start && text[end - 1] == ' ') --end;
            continued = false;
            if (end > start && text[end - 1] == '-') {
                mark(chunk.end_hyphen, end - 1);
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

QLM_WINDOWS_TARGET inline __m256i eight_codes(const std::uint8_t* codes) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes)));
}

// Every combination of the windows up to clean_end into image.
QLM_WINDOWS_TARGET std::uint64_t record_windows(Chunk& chunk, std::size_t clean_end, std::uint8_t* image) {
    std::size_t windows = (clean_end + 63) / 64;
    end_text_at(chunk, windows, valid_below(clean_end - 64 * (windows - 1)));
    make_line_end_slot(chunk, windows + 1);
    std::uint64_t found = 0;
    std::size_t held = 0;
    const Chunk& c = chunk;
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
        const std::uint8_t* codes = chunk.codes + 64 * (slot - 1);
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t* at = codes + 8 * k;
            __m256i four = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(eight_codes(at), 15), _mm256_slli_epi32(eight_codes(at + 1), 10)),
                                           _mm256_or_si256(_mm256_slli_epi32(eight_codes(at + 2), 5), eight_codes(at + 3)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(chunk.quads + 8 * k), four);
        }
        const std::uint32_t* four = chunk.quads;

        std::uint32_t* out = chunk.bits + held;
        out += list_bits<16>(quads, four, kQuadBits, 0, out);
        out += list_bits<4>(heads, four, kTripleBits + WordHead * kTriplePlaceBits, 5, out);
        out += list_bits<4>(tails, four, kTripleBits + WordTail * kTriplePlaceBits, 5, out);
        out += list_bits<2>(wholes, four, kTripleBits + WholeWord * kTriplePlaceBits, 5, out);
        out += list_bits<2>(pairs, four, kPairBits, 10, out);
        out += list_bits<2>(singles, four, kSingleBits, 15, out);
        held = static_cast<std::size_t>(out - chunk.bits);
        if (held >= kBitsHeld - 6 * 64) {
            set_bits(image, chunk.bits, held);
            found += held;
            held = 0;
        }
    }
    set_bits(image, chunk.bits, held);
    return found + held;
}

QLM_WINDOWS_TARGET ChunkScan scan_chunk(const char* text, std::size_t size, std::size_t rest, bool continued,
                                        std::uint8_t* image, Chunk& chunk) {
    ChunkScan scan;
    scan.continued = continued;
    std::size_t windows = classify_chunk(text, size, chunk);
    mark_line_ends(text, windows, chunk, scan);
    if (scan.clean_end > 0) scan.found = record_windows(chunk, scan.clean_end, image);
    if (scan.dirty_end == 0 && scan.clean_end == 0) {
        // No line feed in the chunk: the text's last line, or a line longer than the chunk.
        const void* feed = size < rest ? std::memchr(text + size, '\n', rest - size) : nullptr;
        scan.dirty_end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1 : rest;
    }
    if (scan.dirty_end == 0) scan.dirty_end = scan.clean_end;
    return scan;
}

#endif

}  // namespace windows

struct BlockScratch {
    line_masks::Scratch lines;
    windows::Chunk chunk;
};

void BlockScratchDeleter::operator()(BlockScratch* scratch) const { delete scratch; }

// Zeroed, so that no mask is ever read before it is made.
BlockScratchPtr make_block_scratch() { return BlockScratchPtr(new BlockScratch()); }

BlockScanner fastest_block_scanner() {
#if QLM_WINDOWS
    static const bool windows = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return windows ? BlockScanner::Windows : BlockScanner::Pieces;
#else
    return BlockScanner::Pieces;
#endif
}

namespace {

void scan_pieces(const char* data, std::size_t size, std::uint8_t* image, line_masks::Scratch& scratch, BlockScan& scan) {
    scan.continued = for_each_piece(data, size, scan.continued, std::numeric_limits<std::uint64_t>::max(),
                                    [&](const char* line, std::size_t length, bool continued) {
                                        ++scan.pieces;
                                        scan.found += record_line(line, length, continued, image, scratch);
                                    });
}

}  // namespace

BlockScan scan_block(const char* data, std::size_t size, bool continued, std::uint8_t* image, BlockScratch& scratch,
                     BlockScanner scanner) {
    BlockScan scan;
    scan.continued = continued;
#if QLM_WINDOWS
    if (scanner == BlockScanner::Windows) {
        std::size_t position = 0;
        while (position < size) {
            std::size_t rest = size - position;
            windows::ChunkScan chunk = windows::scan_chunk(data + position, std::min(rest, windows::kChunk), rest,
                                                           scan.continued, image, scratch.chunk);
            scan.pieces += chunk.lines;
            scan.found += chunk.found;
            scan.continued = chunk.continued;
            if (chunk.dirty_end > chunk.clean_end)
                scan_pieces(data + position + chunk.clean_end, chunk.dirty_end - chunk.clean_end, image, scratch.lines,
                            scan);
            position += chunk.dirty_end;
        }
        return scan;
    }
#endif
    (void)scanner;
    scan_pieces(data, size, image, scratch.lines, scan);
    return scan;
}

}  // namespace qlm
