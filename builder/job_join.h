// What the jobs found, brought into the dictionary: joined in the order of the text, which
// keeps an abort exact, and for an abort the first pieces of a segment recorded straight
// into it. How a job is scanned is scan_jobs.h's; when it is joined, the walk's.
#pragma once

#include <cstdint>

#include "builder/scan_jobs.h"
#include "core/dictionary.h"
#include "core/word_counts.h"
#include "builder/form_merger.h"
#include "reading/chunked_forms.h"

namespace qlm {

// Records the first pieces of a segment straight into a dictionary, setting or clearing.
// Gives whether any combination was found.
bool record_pieces(RecordState& state, const char* data, const Segment& segment, std::uint64_t pieces);

// Joins the forms a job counted: its segments' edges through join into counts in their order,
// its counts handed to the merger, the job given empty ones. Before join_found, which clears
// the job.
void join_forms(FormJoin& join, WordCounts& counts, FormMerger& merger, ScanJob& job);

// The bytes of the first pieces of a segment's data (all of it when it has fewer).
std::size_t size_of_pieces(const char* data, std::size_t size, std::uint64_t pieces);

// Joins what a job found into the dictionary (set, or cleared in exclude mode) and readies
// the job for its next use; its image is emptied by the scan that uses it next.
void join_found(RecordState& state, ScanJob& job);

}  // namespace qlm
