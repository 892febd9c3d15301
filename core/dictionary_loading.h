// Loading a dictionary file without a console: the path exactly as given, the whole file or
// nothing, and every refusal given back as a short English reason instead of ending the
// program. qlm, the Enchant provider and the language server load through this; the
// console's load with progress and fatal lines is console/dictionary_store.h's.
#pragma once

#include <memory>
#include <string>

#include "core/dictionary.h"

namespace qlm {

struct LoadedDictionary {
    std::unique_ptr<Dictionary> dictionary;  // null when the file was refused
    std::string error;                       // why, for a message "PATH: error"
};

// Refuses what the builder's load refuses (no signature, an image that ends early), a file
// that cannot be opened or read, and anything but a regular file (never waiting on a FIFO).
// Never writes to a terminal, never ends the program, throws nothing.
LoadedDictionary load_dictionary_at(const std::string& path) noexcept;

// The line that names a refused file, "PATH: error", as a host program (the Enchant provider,
// qlm enchant --status) gives it; empty when even that does not fit in memory.
std::string refusal_naming(const std::string& path, const std::string& error) noexcept;

}  // namespace qlm
