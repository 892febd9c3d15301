// The word memory beside the dictionary that qlm lsp judges with (NAME.QLW beside NAME.QLM),
// followed while other programs write it: the memory last loaded, read into memory with
// pread and never mapped (a mapping that another program truncates would kill the server),
// and how the file stands. Looking at it loads it again when another program replaced it, or
// when the dictionary it must belong to is another than before; a memory that is stale (of
// another state of the dictionary) or refused is not used, and every answer is then the
// dictionary's alone. Adding the user's own word puts it into the memory alone, under the
// dictionary's lock, the memory read again there so that no save undoes another's.
//
// What the user is told and which documents are judged again are the server's
// (lsp_server.cpp); when to look, the command's (lsp_command.cpp); the file's layout and its
// loading, core/'s; its save, console/word_memory_store.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/file_state.h"
#include "core/dictionary.h"
#include "core/word_memory_loading.h"
#include "reading/form_index.h"

namespace qlm {

class FollowedMemory {
public:
    FollowedMemory() = default;
    FollowedMemory(const FollowedMemory&) = delete;
    FollowedMemory& operator=(const FollowedMemory&) = delete;

    // Follows the memory beside the dictionary file at dictionary_path from now on (empty:
    // none); nothing is loaded until the first look.
    void follow(const std::string& dictionary_path);

    struct Look {
        bool memory_changed = false;    // words() now holds another memory, or none, or one
        bool standing_changed = false;  // status() or message() is another than before
    };
    // Looks at the memory's file against the dictionary it must belong to (null: none loaded,
    // and no memory is used).
    Look look(const Dictionary* dictionary);

    // The memory to judge with; null unless status() is Loaded.
    const WordMemory* words() const { return loaded_ ? &loaded_->memory() : nullptr; }
    // Its forms as a tree, built as it is loaded, for the searches near a word.
    const FormIndex* index() const { return index_.get(); }
    // Counts every memory loaded or let go, so that what is kept of one is never taken for
    // another's that happens to lie at the same address.
    std::uint64_t generation() const { return generation_; }
    MemoryStatus status() const { return status_; }
    // "PATH: why" of a memory that is stale or refused, as one line; empty otherwise.
    const std::string& message() const { return message_; }
    // The memory's file (beside the dictionary), as last looked at.
    const std::string& path() const { return path_; }

    enum class Added { Saved, NothingToRecord, NotUsable, SaveFailed, OutOfMemory };
    struct Addition {
        Added result = Added::Saved;
        std::string error;  // why, of NotUsable and SaveFailed
    };
    // Marks the forms of the word (UTF-8, as a text writes it; reading/word_forms.h's forms)
    // as the user's own in the memory file as it is under the dictionary's lock, written with
    // the fingerprint of the dictionary there, and loads what was written. NotUsable where
    // the file there is no sound memory of that dictionary (another program changed one of
    // them): nothing is written. Only while words() is there; the caller looks first.
    Addition add_own(std::string_view utf8_word);

private:
    void load(const Dictionary& dictionary, const ReadFile& seen, int seen_error);

    std::string dictionary_path_;
    std::string path_;
    std::unique_ptr<LoadedMemory> loaded_;
    std::unique_ptr<FormIndex> index_;
    std::uint64_t generation_ = 0;
    MemoryStatus status_ = MemoryStatus::Missing;
    std::string message_;
    ReadFile seen_;            // the memory's file when it was last loaded
    int seen_error_ = -1;      // look_at_file's answer then; -1 before any look
    std::uint64_t fingerprint_ = 0;  // of the dictionary it was last judged against
};

}  // namespace qlm
