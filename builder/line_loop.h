// The plain walk's line loop; the walk on every core (text_walk.h) takes its place where it
// can.
#pragma once

#include "builder/builder_state.h"

namespace qlm {

// The loop over the lines of the file in hand: the line counter, Escape, the scan, the total.
// The caller has read the first line into current_line, emptied previous_line and set
// line_number to 1.
void scan_file_lines(BuilderRun& run);

}  // namespace qlm
