// How a text is cut into the pieces that the rules read: a piece ends after a line feed, or
// after 254 bytes where a line runs on; the line a piece stands for is the piece without its
// line end, up to its first zero byte. Also where the whole pieces of some bytes end and
// where the last of them begins, and whether a line breaks a word with a hyphen at its end.
// What a piece gives is left to the combination finder (combinations.h) and the scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/letters.h"

namespace qlm {

// The most bytes of one piece, its line feed included.
inline constexpr std::size_t kPieceLength = 254;
// A piece as a C string: its bytes and a terminating zero.
inline constexpr std::size_t kLineBufferSize = kPieceLength + 1;

// The line that a piece read from a file stands for: its line end taken off, and ending at
// its first zero byte, as the scanner reads it. Gives the line's length.
inline std::size_t line_length_of_piece(const char* piece, std::size_t size) {
    while (size > 0 && (piece[size - 1] == '\n' || piece[size - 1] == '\r')) --size;
    const void* zero = std::memchr(piece, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece) : size;
}

// Whether the next line continues a word that this line broke with a hyphen at its end.
inline bool line_breaks_word(const char* line, std::size_t length) {
    std::size_t end = length;
    while (end > 0 && line[end - 1] == ' ') --end;
    // end - 1 is the last character that is not a space.
    return end >= 2 && line[end - 1] == '-' &&
           is_cyrillic_letter(static_cast<unsigned char>(line[end - 2]));
}

// Where the piece at p ends (after its line feed, or after most bytes) and where its first
// zero byte stands (most when none does before its end), in one look at each byte.
struct PieceBounds {
    std::size_t size;
    std::size_t first_zero;
};

inline PieceBounds piece_bounds(const char* p, std::size_t most) {
    std::size_t i = 0;
    std::size_t zero = most;
#if defined(__SSE2__)
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i zeros = _mm_setzero_si128();
    for (; i + 16 <= most; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned feed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
        unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zeros)));
        if (nul != 0 && zero == most) zero = i + static_cast<std::size_t>(__builtin_ctz(nul));
        if (feed != 0) {
            std::size_t size = i + static_cast<std::size_t>(__builtin_ctz(feed)) + 1;
            return {size, zero < size ? zero : size};
        }
    }
#endif
    for (; i < most; ++i) {
        if (p[i] == '\0' && zero == most) zero = i;
        if (p[i] == '\n') return {i + 1, zero < i + 1 ? zero : i + 1};
    }
    return {most, zero};
}

// Calls visit(line, length, continued) for each piece of the bytes, with the line that piece
// stands for; gives whether the last piece breaks a word at its end. Stops after limit pieces.
template <typename Visit>
bool for_each_piece(const char* data, std::size_t size, bool continued, std::uint64_t limit, Visit&& visit) {
    const char* p = data;
    const char* end = data + size;
    for (std::uint64_t piece = 0; p < end && piece < limit; ++piece) {
        std::size_t rest = static_cast<std::size_t>(end - p);
        PieceBounds bounds = piece_bounds(p, rest < kPieceLength ? rest : kPieceLength);
        std::size_t piece_size = bounds.size;
        // The line end taken off; a zero byte before it ends the line there.
        std::size_t length = piece_size;
        while (length > 0 && (p[length - 1] == '\n' || p[length - 1] == '\r')) --length;
        if (bounds.first_zero < length) length = bounds.first_zero;
        visit(p, length, continued);
        continued = line_breaks_word(p, length);
        p += piece_size;
    }
    return continued;
}

// Where the last piece of a line of line_size bytes (its line feed included, when it has
// one) begins, counted from the line's start. line_size is at least 1.
constexpr std::uint64_t last_piece_offset(std::uint64_t line_size) {
    return (line_size - 1) / kPieceLength * kPieceLength;
}

// Whole pieces of bytes that begin at a piece's start: everything up to the last line feed,
// and of the line after it as many pieces of kPieceLength bytes as it holds.
inline std::size_t whole_pieces_size(const char* data, std::size_t size) {
    const void* feed = memrchr(data, '\n', size);
    std::size_t line = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : 0;
    return line + (size - line) / kPieceLength * kPieceLength;
}

// How many pieces the bytes make, as a scan of them counts them: one for every line and one
// more for every kPieceLength bytes that a line runs on past the first.
inline std::uint64_t count_pieces(const char* data, std::size_t size) {
    std::uint64_t pieces = 0;
    for (std::size_t at = 0; at < size;) {
        const void* feed = std::memchr(data + at, '\n', size - at);
        std::size_t line = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - (data + at)) + 1 : size - at;
        pieces += last_piece_offset(line) / kPieceLength + 1;
        at += line;
    }
    return pieces;
}

// Where the last piece of bytes that begin at a piece's start and end with a whole one
// begins: in the line of their last byte, found back from it. size is at least 1.
inline std::size_t last_piece_start(const char* data, std::size_t size) {
    const void* feed = size > 1 ? memrchr(data, '\n', size - 1) : nullptr;
    std::size_t line = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : 0;
    return line + static_cast<std::size_t>(last_piece_offset(size - line));
}

// The whole pieces at the front of bytes that begin with a piece, and whether the last of
// them breaks a word at its end (continued, the word broken before them, when there are none).
struct PieceCut {
    std::size_t size;
    bool breaks_word;
};

inline PieceCut cut_whole_pieces(const char* data, std::size_t size, bool continued) {
    std::size_t cut = whole_pieces_size(data, size);
    if (cut == 0) return {0, continued};
    const char* last = data + last_piece_start(data, cut);
    std::size_t last_size = static_cast<std::size_t>(data + cut - last);
    return {cut, line_breaks_word(last, line_length_of_piece(last, last_size))};
}

}  // namespace qlm
