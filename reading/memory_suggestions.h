// The candidates for an unknown run of letters when a word memory is at hand, ordered by how
// likely each is as the word meant: how often the memory has seen it, times how likely the
// slip from it to what was typed is (typing_slips.h). The memory's forms within two edits
// are candidates whether or not the bit set's own search reaches them; the bit set's
// candidates that the memory has not seen follow with a small count of their own, in their
// own order among themselves. A form the texts write with ё is given with ё. Which runs are
// unknown, and how the runs of a word are put together, is spelling.cpp's.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/word_memory_file.h"
#include "reading/memory_judging.h"
#include "reading/memory_neighbours.h"
#include "reading/suggestions.h"

namespace qlm {

struct MemoryRankWeights {
    double unseen_count = 0.3;  // the count a candidate the memory has not seen is given
    double bit_set_order = 0.5; // times how far its bit-set cost lies behind the bit set's best
    double second_edit = 5.0;   // more for a form two edits away: most slips are one
};

// The run [start, end) of the word, as typed; from_bit_set: the bit set's candidates for it
// (suggestions.h), judgement: the memory's judgement of the run, whose meant word comes first
// (WantsCapital) or among the first three (LikelyTypo). The costs are minus the logarithm of
// the likelihood, cheapest first, never the run itself; the first letter's case is kept.
std::vector<RunCandidate> memory_run_candidates(const MemoryForms& memory, std::string_view word, std::size_t start,
                                                std::size_t end, const std::vector<RunCandidate>& from_bit_set,
                                                const MemoryJudgement& judgement,
                                                const MemoryRankWeights& weights = MemoryRankWeights());

}  // namespace qlm
