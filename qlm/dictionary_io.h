// Dictionary files as qlm reads and writes them: the path exactly as given (no extension,
// no PATH, no case folding, a backslash an ordinary byte), and every failure given back as
// the message of the line "qlm: PATH: message" instead of ending the program. The load is
// core/dictionary_loading.h's.
#pragma once

#include <memory>
#include <string>

#include "core/dictionary.h"
#include "core/dictionary_loading.h"

namespace qlm {

// Writes through a temporary file beside the target and a rename; the message on failure,
// empty on success.
std::string save_dictionary_at(const std::string& path, const Dictionary& dictionary);

}  // namespace qlm
