// The pair's save and the memory's own.
#include "console/word_memory_store.h"

namespace qlm {

SaveOutcome save_dictionary_and_memory(std::string_view target, const Dictionary& dictionary,
                                       std::string_view progress_text, std::string_view progress_name,
                                       std::span<const ReadFile> reads, const Remake& remake, const MemoryBytes&) {
    return save_dictionary_file(target, dictionary, progress_text, progress_name, reads, remake);
}

SaveOutcome save_memory_file(const std::string&, const std::string&, const MemoryBytes&) { return {}; }

}  // namespace qlm
