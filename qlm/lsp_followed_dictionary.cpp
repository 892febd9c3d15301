// Every look opens the file anew (as the safe writer's check does, so that NFS revalidates its
// attributes) and compares its link-resolved path and state with those of the file loaded.
// The lock, the check under it and the remade save are dictionary_io.h's and the safe writer's.
#include "qlm/lsp_followed_dictionary.h"

#include <cerrno>
#include <cstring>

#include "qlm/dictionary_io.h"
#include "qlm/lsp_dictionary.h"

namespace qlm {

namespace {

// The ReadFile of the file at path as it is now; 0, or the errno of the failed look.
bool same_file(const ReadFile& a, const ReadFile& b) {
    return !a.path.empty() && a.path == b.path && a.state == b.state;
}

bool same_words(const Dictionary& a, const Dictionary& b) {
    return std::memcmp(a.image, b.image, sizeof a.image) == 0;
}

}  // namespace

bool FollowedDictionary::open(const std::string& path) {
    path_ = path;
    copy_.reset();
    read_ = looked_ = ReadFile{};
    standing_ = Standing::Missing;
    look();
    return standing_ == Standing::Loaded;
}

FollowedDictionary::Look FollowedDictionary::look() {
    Look look;
    if (path_.empty()) return look;
    const Standing before = standing_;
    ReadFile now;
    const int error = look_at_file(path_, now);
    if (error == ENOENT || error == ENOTDIR) {
        standing_ = Standing::Missing;
        error_ = std::strerror(error);
        looked_ = ReadFile{};
    } else if (error == 0 && same_file(now, read_) && copy_) {
        standing_ = Standing::Loaded;
        error_.clear();
    } else if (error == 0 && standing_ == Standing::Unloadable && same_file(now, looked_)) {
        // The very file that did not load last time: it would not load now either.
    } else {
        looked_ = now;
        look.copy_changed = load();
    }
    look.standing_changed = standing_ != before;
    return look;
}

// Loads the file at the path as the copy; whether the copy's words changed. A file that does
// not load leaves the copy as it was.
bool FollowedDictionary::load() {
    ReadFile read;
    LoadedDictionary loaded = load_dictionary_read(path_, read);
    if (!loaded.dictionary) {
        standing_ = Standing::Unloadable;
        error_ = loaded.error;
        return false;
    }
    standing_ = Standing::Loaded;
    error_.clear();
    read_ = looked_ = read;
    if (!copy_) {
        copy_ = std::move(loaded.dictionary);
        return true;
    }
    if (same_words(*copy_, *loaded.dictionary)) return false;
    *copy_ = *loaded.dictionary;
    return true;
}

FollowedDictionary::Addition FollowedDictionary::add(std::string_view utf8_word) {
    // Both made before the save: the remake, which runs under the file's lock, allocates nothing.
    std::unique_ptr<Dictionary> changed = allocate_dictionary();
    std::unique_ptr<Dictionary> remade = allocate_dictionary();
    if (!changed || !remade || !copy_) return {Added::OutOfMemory, "out of memory"};
    *changed = *copy_;
    if (add_word(*changed, utf8_word) == 0) return {Added::NothingToRecord, {}};
    bool was_remade = false;
    const Remake add_again = [&](Dictionary& current) {
        add_word(current, utf8_word);
        *remade = current;
        was_remade = true;
        return true;
    };
    const ReadFile reads[] = {read_};
    std::string error = save_dictionary_at(path_, *changed, reads, add_again);
    if (!error.empty()) return {Added::SaveFailed, std::move(error)};
    take_written(was_remade ? *remade : *changed);
    return {};
}

// After a save: the file as it is right after, its state taken before it is read (as
// load_dictionary_read takes it), so that a file another program put there in between is
// seen as changed at the next look, never as the one loaded. What was written where the
// file does not load right after; the next look tells how it stands.
void FollowedDictionary::take_written(const Dictionary& written) {
    ReadFile read;
    LoadedDictionary now = load_dictionary_read(path_, read);
    *copy_ = now.dictionary ? *now.dictionary : written;
    read_ = looked_ = now.dictionary ? read : ReadFile{};
    standing_ = Standing::Loaded;
    error_.clear();
}

}  // namespace qlm
