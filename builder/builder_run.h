// The builder's run from start to end: the console, the command line, the dictionary, the
// walk over the text files, the report and the save.
#pragma once

#include <cstddef>
#include <optional>

#include "builder/builder_state.h"
#include "builder/scan_jobs.h"
#include "console/terminal.h"

namespace qlm {

// How the found files are read: on the threads the machine offers (or as many as given), or
// by the plain line-by-line walk that the fast one is held to in the tests.
struct WalkChoice {
    bool plain = false;
    std::optional<std::size_t> threads;
    std::size_t job_capacity = kJobCapacity;
    BlockScanner scanner = fastest_block_scanner();
};

// Runs the builder on terminal; gives the exit code of a run that ends normally.
int run_builder(int argc, char** argv, Terminal& terminal, const WalkChoice& choice = {});

// Writes the dictionary if the run recorded anything, asking for the output name unless -O
// was given; asks again while the file cannot be written.
void save_dictionary(BuilderRun& run);

}  // namespace qlm
