// The block scan: ordinary lines 64 bytes at a time where the CPU has AVX2
// (block_scan_avx2.cpp), every other line piece by piece.
#include "reading/block_scan.h"

#include <algorithm>
#include <limits>

#include "reading/block_scan_avx2.h"
#include "reading/pieces.h"

#if defined(__x86_64__)
#define QLM_AVX2 1
#else
#define QLM_AVX2 0
#endif

namespace qlm {

struct BlockScratch {
    line_masks::Scratch lines;
    avx2::Tile tile;
};

void BlockScratchDeleter::operator()(BlockScratch* scratch) const { delete scratch; }

// Zeroed, so that no mask is ever read before it is made.
BlockScratchPtr make_block_scratch() { return BlockScratchPtr(new BlockScratch()); }

BlockScanner fastest_block_scanner() {
#if QLM_AVX2
    static const bool avx2 = avx2::supported();
    return avx2 ? BlockScanner::Avx2 : BlockScanner::Pieces;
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
#if QLM_AVX2
    if (scanner == BlockScanner::Avx2) {
        std::size_t position = 0;
        while (position < size) {
            std::size_t rest = size - position;
            avx2::TileScan tile = avx2::scan_tile(data + position, std::min(rest, avx2::kTile), rest,
                                                           scan.continued, image, scratch.tile);
            scan.pieces += tile.lines;
            scan.found += tile.found;
            scan.continued = tile.continued;
            if (tile.dirty_end > tile.clean_end)
                scan_pieces(data + position + tile.clean_end, tile.dirty_end - tile.clean_end, image, scratch.lines,
                            scan);
            position += tile.dirty_end;
        }
        return scan;
    }
#endif
    (void)scanner;
    scan_pieces(data, size, image, scratch.lines, scan);
    return scan;
}

}  // namespace qlm
