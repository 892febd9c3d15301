// Loading a dictionary file for a host program: the whole file or nothing, and instead of
// the console's dialogue a one-line English reason that names the file; and the word memory
// beside it, when there is a sound one of this very dictionary. The loads themselves are
// core/dictionary_loading.h's and core/word_memory_loading.h's; finding which file stands for
// a tag, core/tagged_dictionaries.h's.
#pragma once

#include <memory>
#include <string>

#include "core/dictionary.h"
#include "core/word_memory_loading.h"

namespace qlm {

struct HostDictionary {
    std::unique_ptr<Dictionary> dictionary;  // null when the file was refused
    std::string error;                       // "PATH: reason" when it was
};

// Reads the dictionary file at path. A file that cannot be opened or read, is no regular
// file, lacks the signature or ends before its image is full is refused. Never writes to a
// terminal, never ends the program; throws nothing.
HostDictionary load_dictionary_for_host(const std::string& path) noexcept;

// The memory beside the dictionary file at path (NAME.QLW beside NAME.QLM), read into memory
// with pread, never mapped: another program may truncate the file while the host runs. Null
// where there is none, or it belongs to another state of the dictionary, or it is refused:
// the host is told nothing of it and every answer is the dictionary's alone. Throws nothing.
std::unique_ptr<LoadedMemory> load_memory_for_host(const std::string& path, const Dictionary& dictionary) noexcept;

}  // namespace qlm
