// How qlm writes a word memory: always beside (or for) a named dictionary, whose fingerprint
// it takes as that dictionary is under its lock, through console/word_memory_store.h's
// save_memory_file; a failure is one line "qlm: NAME: why", and the file it would have
// replaced is left as it was. What goes into the memory is the caller's.
#pragma once

#include <span>
#include <string>

#include "console/word_memory_store.h"
#include "core/word_counts.h"

namespace qlm {

// Saves what make gives (nothing: the memory is left as it is) at memory_path under the lock
// of the dictionary at dictionary_path; false after the error line.
bool save_memory(const std::string& memory_path, const std::string& dictionary_path, const MemoryBytes& make);

// Saves the entries (sorted by form, as WordCounts::sorted gives them) as the memory of the
// dictionary at dictionary_path; false after the error line.
bool save_memory_of_entries(const std::string& memory_path, const std::string& dictionary_path,
                            std::span<const FormEntry> entries);

}  // namespace qlm
