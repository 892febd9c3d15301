// Loading a dictionary file for a host program: the whole file or nothing, and instead of
// the console's dialogue a one-line English reason that names the file. The load itself is
// core/dictionary_loading.h's; finding which file stands for a tag, core/tagged_dictionaries.h's.
#pragma once

#include <memory>
#include <string>

#include "core/dictionary.h"

namespace qlm {

struct HostDictionary {
    std::unique_ptr<Dictionary> dictionary;  // null when the file was refused
    std::string error;                       // "PATH: reason" when it was
};

// Reads the dictionary file at path. A file that cannot be opened or read, is no regular
// file, lacks the signature or ends before its image is full is refused. Never writes to a
// terminal, never ends the program; throws nothing.
HostDictionary load_dictionary_for_host(const std::string& path) noexcept;

}  // namespace qlm
