// A memory's save and the words of its failure.
#include "qlm/memory_saving.h"

#include <cerrno>
#include <cstring>

#include "core/word_memory_file.h"
#include "qlm/output.h"

namespace qlm {

bool save_memory(const std::string& memory_path, const std::string& dictionary_path, const MemoryBytes& make) {
    const SaveOutcome outcome = save_memory_file(memory_path, dictionary_path, make);
    switch (outcome.result) {
        case SaveResult::Saved:
            return true;
        case SaveResult::Changed:
            report_error(dictionary_path, "the dictionary could not be loaded to write its word memory");
            return false;
        case SaveResult::CannotCreate:
        case SaveResult::WriteFailed:
            break;
    }
    const int error = outcome.error != 0 ? outcome.error : EIO;
    report_error(memory_path, std::string("cannot write the word memory: ") +
                                  (error == EINVAL ? "not a regular file" : std::strerror(error)));
    return false;
}

bool save_memory_of_entries(const std::string& memory_path, const std::string& dictionary_path,
                            std::span<const FormEntry> entries) {
    return save_memory(memory_path, dictionary_path, [&](const Dictionary& dictionary, bool) {
        return std::optional<std::string>(encode_word_memory(entries, dictionary_fingerprint(dictionary)));
    });
}

}  // namespace qlm
