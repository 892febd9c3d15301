// Dictionary files as qlm reads and writes them: the path exactly as given (no extension,
// no PATH, no case folding, a backslash an ordinary byte), and every failure given back as
// the message of the line "qlm: PATH: message" instead of ending the program.
#pragma once

#include <memory>
#include <string>

#include "core/dictionary.h"

namespace qlm {

struct LoadedDictionary {
    std::unique_ptr<Dictionary> dictionary;  // null on failure
    std::string error;
};

// Refuses what the builder's load refuses (no signature, an image that ends early) and
// anything but a regular file.
LoadedDictionary load_dictionary_at(const std::string& path);

// Writes through a temporary file beside the target and a rename; the message on failure,
// empty on success.
std::string save_dictionary_at(const std::string& path, const Dictionary& dictionary);

}  // namespace qlm
