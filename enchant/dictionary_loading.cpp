// Loading a dictionary file for a host program, with the file named in the reason, and the
// memory beside it, silently left out where it cannot serve.
#include "enchant/dictionary_loading.h"

#include "core/dictionary_loading.h"

namespace qlm {

HostDictionary load_dictionary_for_host(const std::string& path) noexcept {
    LoadedDictionary loaded = load_dictionary_at(path);
    HostDictionary host;
    host.dictionary = std::move(loaded.dictionary);
    // Even the reason may not fit: an empty error still refuses the file.
    if (!host.dictionary) host.error = refusal_naming(path, loaded.error);
    return host;
}

std::unique_ptr<LoadedMemory> load_memory_for_host(const std::string& path, const Dictionary& dictionary) noexcept {
    try {
        MemoryLoad load = load_memory_beside(path, dictionary, MemoryAccess::Read);
        if (load.status != MemoryStatus::Loaded) return nullptr;
        return std::move(load.loaded);
    } catch (...) {
        return nullptr;  // out of memory: the dictionary alone serves
    }
}

}  // namespace qlm
