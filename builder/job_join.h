// What the jobs found, brought into the dictionary: joined in the order of the text, which
// keeps an abort exact, and for an abort the first pieces of a segment recorded straight
// into it. How a job is scanned is scan_jobs.h's; when it is joined, the walk's.
#pragma once

#include <cstdint>

#include "builder/scan_jobs.h"
#include "core/dictionary.h"

namespace qlm {

// Records the first pieces of a segment straight into a dictionary, setting or clearing.
// Gives whether any combination was found.
bool record_pieces(RecordState& state, const char* data, const Segment& segment, std::uint64_t pieces);

// Joins what a job found into the dictionary (set, or cleared in exclude mode) and readies
// the job for its next use; its image is emptied by the scan that uses it next.
void join_found(RecordState& state, ScanJob& job);

}  // namespace qlm
