// The builder's command line: options anywhere, the first argument always the pattern, the
// first later non-option the dictionary.
#pragma once

#include "builder/builder_state.h"

namespace qlm {

// Applies every argument to run; false on an invalid option or an over-long name.
bool read_builder_arguments(int argc, char** argv, BuilderRun& run);

}  // namespace qlm
