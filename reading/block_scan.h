// Scanning a block of whole pieces into an image in one go: the builder's inner loop.
//
// Lines of ordinary text (a line feed within 254 bytes, no zero byte, at most one carriage
// return before the feed) are scanned window by window, 64 bytes at a time, with the word
// tests asked as bit masks over the block rather than line by line; what the tests need of
// a line's ends (its last non-blank hyphen, the start of a word that the line before broke)
// is marked in the masks first. Every other line is cut into pieces and scanned one piece at a
// time (record_line), so both give what the line reader and the scanner would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "reading/line_masks.h"

namespace qlm {

// The scan may read this many bytes past the end of a block (and never write them).
inline constexpr std::size_t kBlockScanSlack = 128;

enum class BlockScanner {
    Pieces,   // every piece by record_line
    Avx2,     // ordinary lines 64 bytes at a time (needs AVX2, BMI1, BMI2 and POPCNT)
};

// Avx2 where this CPU can run it, else Pieces.
BlockScanner fastest_block_scanner();

struct BlockScan {
    std::uint64_t pieces = 0;
    bool continued = false;   // the last piece breaks a word at its end
    std::uint64_t found = 0;  // combinations set, a combination once for every place it stands
};

// What a scan keeps between its steps; large, so made once per thread or job.
struct BlockScratch;
struct BlockScratchDeleter {
    void operator()(BlockScratch* scratch) const;
};
using BlockScratchPtr = std::unique_ptr<BlockScratch, BlockScratchDeleter>;
BlockScratchPtr make_block_scratch();

// Sets in image the bits of every combination that the pieces of [data, data + size) give,
// the first of them continuing a broken word when continued says so. data must be readable
// for kBlockScanSlack bytes past size.
BlockScan scan_block(const char* data, std::size_t size, bool continued, std::uint8_t* image, BlockScratch& scratch,
                     BlockScanner scanner);

}  // namespace qlm
