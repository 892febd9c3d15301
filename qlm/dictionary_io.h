// Dictionary files as qlm reads and writes them: the path exactly as given (no extension,
// no PATH, no case folding, a backslash an ordinary byte), and every failure given back as
// the message of the line "qlm: PATH: message" instead of ending the program. The load is
// core/dictionary_loading.h's.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "core/dictionary.h"
#include "core/dictionary_loading.h"
#include "console/dictionary_store.h"
#include "console/file_state.h"

namespace qlm {

// Writes through the safe writer (its lock, a temporary file beside the target and a rename);
// the message on failure, empty on success. Over a file read (reads), what is written is
// settled as dictionary_to_write settles it: remade, or refused, where another program
// changed the file meanwhile.
std::string save_dictionary_at(const std::string& path, const Dictionary& dictionary,
                               std::span<const ReadFile> reads = {}, const Remake& remake = {});

// Loads the dictionary at path as load_dictionary_at does, and what a later save over it
// checks into read (its path left empty when the file could not be looked at).
LoadedDictionary load_dictionary_read(const std::string& path, ReadFile& read);

}  // namespace qlm
