// The block scan's fast path: a tile of 8 KB of ordinary lines scanned 64 bytes at a time with
// AVX2, BMI1, BMI2 and POPCNT, in three passes over its windows (classes, line ends,
// combinations) so that its masks stay in the first-level cache. Only block_scan.cpp calls it,
// and only where the CPU has those instructions (supported()); the lines that the masks
// cannot read right are handed back to it for the piece-by-piece scan.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlm::avx2 {

inline constexpr std::size_t kTile = 8192;
inline constexpr std::size_t kWindows = kTile / 64;
// Masks are kept from slot 1; slot 0 is what stands before the tile (a line's start), and
// the slot after the last window what stands past it (a line's end).
inline constexpr std::size_t kSlots = kWindows + 2;
inline constexpr std::size_t kBitsHeld = 1024;

struct Tile {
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
    alignas(32) std::uint8_t codes[kTile + 128];  // LetterCode by position, anything for others
    alignas(32) std::uint32_t quads[72];  // the LetterCodes of the four characters from each position
    std::uint32_t bits[kBitsHeld + 64];    // image bits found, set a batch at a time
    std::uint32_t feeds[kTile + 64];      // where the line feeds stand
};

// What a tile's scan did: it scanned [0, clean_end) window by window; [clean_end,
// dirty_end) is a line to be scanned piece by piece (none when the two are equal).
struct TileScan {
    std::size_t clean_end = 0;
    std::size_t dirty_end = 0;
    std::uint64_t lines = 0;
    bool continued = false;
    std::uint64_t found = 0;
};

// Whether this CPU has the instructions the tile scan needs.
bool supported();

// Scans the ordinary lines at the front of the tile text[0, size) into image; rest is what
// the block holds from text on (at least size), readable for kBlockScanSlack bytes more.
TileScan scan_tile(const char* text, std::size_t size, std::size_t rest, bool continued, std::uint8_t* image,
                   Tile& tile);

}  // namespace qlm::avx2
