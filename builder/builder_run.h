// The builder's run from start to end: the console, the command line, the dictionary, the
// walk over the text files, the report and the save.
#pragma once

#include "builder_state.h"
#include "terminal.h"

namespace qlm {

// Runs the builder on terminal; gives the exit code of a run that ends normally.
int run_builder(int argc, char** argv, Terminal& terminal);

// Writes the dictionary if the run recorded anything, asking for the output name unless -O
// was given; asks again while the file cannot be written.
void save_dictionary(BuilderRun& run);

}  // namespace qlm
