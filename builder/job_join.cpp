// Joining a job's image into the dictionary, and recording pieces straight into it.
#include "builder/job_join.h"

#include <algorithm>

#include "core/image_bits.h"
#include "reading/combinations.h"
#include "reading/pieces.h"

namespace qlm {

bool record_pieces(RecordState& state, const char* data, const Segment& segment, std::uint64_t pieces) {
    std::uint8_t* image = state.dictionary->image;
    bool found_any = false;
    for_each_piece(data + segment.offset, segment.size, segment.continued, pieces,
                   [&](const char* line, std::size_t length, bool continued) {
                       for_each_combination(line, length, continued, [&](std::size_t, std::uint32_t bit) {
                           if (state.exclude_mode)
                               clear_image_bit(image, bit);
                           else
                               set_image_bit(image, bit);
                           found_any = true;
                       });
                   });
    if (found_any) state.dictionary_changed = true;
    return found_any;
}

std::size_t size_of_pieces(const char* data, std::size_t size, std::uint64_t pieces) {
    std::size_t at = 0;
    for (std::uint64_t piece = 0; piece < pieces && at < size; ++piece)
        at += piece_bounds(data + at, std::min(size - at, kPieceLength)).size;
    return at;
}

void join_forms(FormJoin& join, WordCounts& counts, FormMerger& merger, ScanJob& job) {
    for (TextEdges& edges : job.edges) join.join(edges, counts);
    job.forms = merger.hand_over(std::move(job.forms));
}

void join_found(RecordState& state, ScanJob& job) {
    if (job.found_any) {
        // Word by word; the image's size is a whole number of 4-byte sets.
        static_assert(kDictionarySize % 4 == 0);
        auto* into = state.dictionary->image;
        auto* found = job.found->image;
        if (state.exclude_mode) {
            for (std::size_t i = 0; i < kDictionarySize; ++i) into[i] = static_cast<std::uint8_t>(into[i] & ~found[i]);
        } else {
            for (std::size_t i = 0; i < kDictionarySize; ++i) into[i] = static_cast<std::uint8_t>(into[i] | found[i]);
        }
        job.found_to_empty = true;
        state.dictionary_changed = true;
    }
    job.clear();
}

}  // namespace qlm
