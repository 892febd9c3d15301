// The file services of the programs, all of them: names and wildcards, opening, the directory
// search, the dictionary lookup and the safe writer, each in a header of its own.
#pragma once

#include "console/dictionary_lookup.h"
#include "console/directory_search.h"
#include "console/file_state.h"
#include "console/names.h"
#include "console/open_files.h"
#include "console/safe_file_writer.h"
