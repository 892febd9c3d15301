// Every look opens the memory's file anew and compares its state, and the dictionary's
// fingerprint, with those of the last load; the load itself is core/word_memory_loading.h's.
#include "qlm/lsp_followed_memory.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "console/word_memory_store.h"
#include "core/dictionary_loading.h"
#include "core/text_encoding.h"
#include "core/word_counts.h"
#include "reading/word_forms.h"

namespace qlm {

namespace {

bool same_look(const ReadFile& a, int a_error, const ReadFile& b, int b_error) {
    if (a_error != b_error) return false;
    return a_error != 0 || (a.path == b.path && a.state == b.state);
}

// The memory's entries with the forms marked as the user's own, as a file of fingerprint.
std::string with_own_forms(const WordMemory& memory, const WordCounts& forms, std::uint64_t fingerprint) {
    WordCounts counts;
    for (const FormEntry& entry : memory.entries()) counts.add(entry.form, entry.counts);
    for (const FormEntry& entry : forms.sorted()) counts.mark_own(entry.form);
    return encode_word_memory(counts.sorted(), fingerprint);
}

}  // namespace

void FollowedMemory::follow(const std::string& dictionary_path) {
    dictionary_path_ = dictionary_path;
    path_ = dictionary_path.empty() ? std::string() : memory_path_beside(dictionary_path);
    loaded_.reset();
    index_.reset();
    ++generation_;
    status_ = MemoryStatus::Missing;
    message_.clear();
    seen_ = ReadFile{};
    seen_error_ = -1;
    fingerprint_ = 0;
}

FollowedMemory::Look FollowedMemory::look(const Dictionary* dictionary) {
    Look look;
    if (dictionary_path_.empty() || dictionary == nullptr) return look;
    const std::string path = memory_path_beside(dictionary_path_);
    ReadFile now;
    const int error = look_at_file(path, now);
    const std::uint64_t fingerprint = dictionary_fingerprint(*dictionary);
    if (path == path_ && fingerprint == fingerprint_ && same_look(now, error, seen_, seen_error_)) return look;
    const bool had = loaded_ != nullptr;
    const MemoryStatus status = status_;
    const std::string message = message_;
    path_ = path;
    load(*dictionary, now, error);
    look.memory_changed = had || loaded_ != nullptr;
    look.standing_changed = status != status_ || message != message_;
    return look;
}

// The state is taken before the file is read, so that a file another program puts there
// in between is seen as changed at the next look.
void FollowedMemory::load(const Dictionary& dictionary, const ReadFile& seen, int seen_error) {
    seen_ = seen;
    seen_error_ = seen_error;
    fingerprint_ = dictionary_fingerprint(dictionary);
    MemoryLoad load = load_memory_beside(dictionary_path_, dictionary, MemoryAccess::Read);
    status_ = load.status;
    message_ = load.status == MemoryStatus::Stale || load.status == MemoryStatus::Refused ? load.message() : "";
    index_.reset();
    ++generation_;
    loaded_ = load.status == MemoryStatus::Loaded ? std::move(load.loaded) : nullptr;
    if (loaded_) index_ = std::make_unique<FormIndex>(loaded_->memory());
}

FollowedMemory::Addition FollowedMemory::add_own(std::string_view utf8_word) {
    try {
        const std::string text = cp866_of_utf8(utf8_word);
        WordCounts forms;
        count_forms(text.data(), text.size(), false, forms);
        if (forms.empty()) return {Added::NothingToRecord, {}};
        std::string not_usable;
        const MemoryBytes make = [&](const Dictionary& dictionary, bool) -> std::optional<std::string> {
            const MemoryLoad there = load_word_memory(path_, MemoryAccess::Read);
            const std::uint64_t fingerprint = dictionary_fingerprint(dictionary);
            if (there.status == MemoryStatus::Loaded && there.loaded->memory().fingerprint() != fingerprint) {
                not_usable = path_ + ": the word memory belongs to another state of the dictionary";
                return std::nullopt;
            }
            if (there.status != MemoryStatus::Loaded) {
                not_usable = there.message();
                return std::nullopt;
            }
            return with_own_forms(there.loaded->memory(), forms, fingerprint);
        };
        const SaveOutcome outcome = save_memory_file(path_, dictionary_path_, make);
        if (outcome.result == SaveResult::Changed)
            return {Added::NotUsable, dictionary_path_ + ": the dictionary does not load"};
        if (outcome.result != SaveResult::Saved)
            return {Added::SaveFailed, path_ + ": " + std::strerror(outcome.error)};
        if (!not_usable.empty()) return {Added::NotUsable, not_usable};
        // What was written, as the file is right after: judged from now on.
        const std::unique_ptr<Dictionary> dictionary = load_dictionary_at(dictionary_path_).dictionary;
        if (dictionary) {
            ReadFile now;
            const int error = look_at_file(path_, now);
            load(*dictionary, now, error);
        }
        return {};
    } catch (const std::bad_alloc&) {
        return {Added::OutOfMemory, "out of memory"};
    }
}

}  // namespace qlm
