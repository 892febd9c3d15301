// Saving a word memory beside its dictionary, as a pair with it or alone, so that no save
// undoes another's and no kill leaves a memory in use that does not match its dictionary.
// The file's layout is core/word_memory_file.h's, finding and loading it
// core/word_memory_loading.h's.
//
// Every save of a memory holds the dictionary's lock (the safe writer's, console/
// safe_file_writer.h) from the check to the last rename, and the memory's own lock inside
// it, always in that order. A pair is written memory first: the new memory is put complete
// under its staged name (staged_memory_path), the dictionary renamed over its target, and
// the staged memory then renamed over the memory. A kill between the two renames leaves the
// staged memory, whose fingerprint matches the dictionary now in place: a reader takes it
// where the memory beside is stale (load_memory_beside), and the next save of the memory,
// alone or in a pair, puts it in place, or removes it where it matches nothing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/dictionary_store.h"
#include "core/dictionary.h"

namespace qlm {

// The memory file's bytes (encode_word_memory) for the dictionary that will stand beside it,
// found as it is under the lock (or written by the save), or nothing to leave the memory as
// it is. remade: the dictionary is not the one the program read, another program changed it
// meanwhile.
using MemoryBytes = std::function<std::optional<std::string>(const Dictionary& dictionary, bool remade)>;

// save_dictionary_file with the memory beside the target saved as its pair: memory gives its
// bytes for the dictionary to be written. A failed memory write leaves both files as they
// were (WriteFailed, the error of the memory's write).
SaveOutcome save_dictionary_and_memory(std::string_view target, const Dictionary& dictionary,
                                       std::string_view progress_text, std::string_view progress_name,
                                       std::span<const ReadFile> reads, const Remake& remake,
                                       const MemoryBytes& memory);

// A memory saved alone: at memory_path, under the lock of the dictionary at dictionary_path
// (taken exactly), whose current contents make is given (remade false); without a
// dictionary path, under the memory's own lock alone, and make is given an empty dictionary.
// Changed where the dictionary cannot be loaded; Saved, writing nothing, where make gives
// nothing.
SaveOutcome save_memory_file(const std::string& memory_path, const std::string& dictionary_path,
                             const MemoryBytes& make);

}  // namespace qlm
