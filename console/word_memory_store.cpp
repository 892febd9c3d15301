// The pair's save and the memory's own, over the safe writer: the dictionary's writer holds
// its lock throughout, the memory's writer its own inside it.
#include "console/word_memory_store.h"

#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "console/safe_file_writer.h"
#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"

namespace qlm {

namespace {

// A staged memory that a killed save left: put in place where it belongs to the dictionary
// now at dictionary_path, else removed. Under the memory's lock, before anything is staged
// anew: a staged memory may be the only one that matches the dictionary in place. The
// dictionary is read only when there is one, which a kill alone leaves.
void settle_staged(const std::string& memory_path, const std::string& dictionary_path) {
    const std::string staged = staged_memory_path(memory_path);
    if (::access(staged.c_str(), F_OK) != 0) return;
    const MemoryLoad load = load_word_memory(staged, MemoryAccess::Read);
    const LoadedDictionary current = load_dictionary_at(dictionary_path);
    if (load.status == MemoryStatus::Loaded && current.dictionary &&
        load.loaded->memory().fingerprint() == dictionary_fingerprint(*current.dictionary))
        ::rename(staged.c_str(), memory_path.c_str());
    else
        ::unlink(staged.c_str());
}

// The memory's writer for the pair, its file staged; false with the outcome of a failure.
bool stage_memory(SafeFileWriter& writer, const std::string& memory_path, const std::string& dictionary_path,
                  const std::string& bytes, SaveOutcome& outcome) {
    if (!writer.create_exact(memory_path)) {
        outcome = {SaveResult::CannotCreate, writer.error()};
        return false;
    }
    settle_staged(writer.target(), dictionary_path);
    if (!writer.write(bytes.data(), bytes.size()) || !writer.stage(staged_memory_path(writer.target()))) {
        outcome = {SaveResult::WriteFailed, writer.error()};
        return false;
    }
    return true;
}

}  // namespace

SaveOutcome save_dictionary_and_memory(std::string_view target, const Dictionary& dictionary,
                                       std::string_view progress_text, std::string_view progress_name,
                                       std::span<const ReadFile> reads, const Remake& remake,
                                       const MemoryBytes& memory) {
    SafeFileWriter writer;
    if (!writer.create(target)) return {SaveResult::CannotCreate, writer.error()};
    std::unique_ptr<Dictionary> remade;
    const Dictionary* written = dictionary_to_write(writer, dictionary, reads, remake, remade);
    if (written == nullptr) return {SaveResult::Changed, 0};

    SafeFileWriter memory_writer;
    if (memory) {
        const std::optional<std::string> bytes = memory(*written, written != &dictionary);
        if (bytes) {
            SaveOutcome failed;
            if (!stage_memory(memory_writer, memory_path_beside(writer.target()), writer.target(), *bytes, failed))
                return failed;
        }
    }

    const SaveOutcome saved = write_settled_dictionary(writer, *written, progress_text, progress_name);
    if (saved.result != SaveResult::Saved) return saved;
    // The dictionary is in place; a memory that cannot follow it stays staged for its readers.
    memory_writer.commit_staged();
    return {};
}

SaveOutcome save_memory_file(const std::string& memory_path, const std::string& dictionary_path,
                             const MemoryBytes& make) {
    SafeFileWriter dictionary_lock;
    std::unique_ptr<Dictionary> dictionary;
    if (!dictionary_path.empty()) {
        if (!dictionary_lock.create_exact(dictionary_path)) return {SaveResult::CannotCreate, dictionary_lock.error()};
        LoadedDictionary current = load_dictionary_at(dictionary_lock.target());
        if (!current.dictionary) return {SaveResult::Changed, 0};
        dictionary = std::move(current.dictionary);
    } else {
        dictionary = allocate_dictionary();
        if (!dictionary) return {SaveResult::WriteFailed, ENOMEM};
    }
    SafeFileWriter writer;
    if (!writer.create_exact(memory_path)) return {SaveResult::CannotCreate, writer.error()};
    if (!dictionary_path.empty()) settle_staged(writer.target(), dictionary_lock.target());
    const std::optional<std::string> bytes = make(*dictionary, false);
    if (!bytes) return {};
    if (!writer.write(bytes->data(), bytes->size()) || !writer.commit()) return {SaveResult::WriteFailed, writer.error()};
    return {};
}

}  // namespace qlm
