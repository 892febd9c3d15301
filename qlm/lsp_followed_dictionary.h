// The dictionary file that qlm lsp judges with, followed while other programs (verban, qlm
// enchant, another server) write it: the copy last loaded, what was read of the file for it
// (its ReadFile), and how the file stands now. Looking at the file loads it again when another
// program replaced it; a file that is gone or no longer loads leaves the copy as it was, so
// that words are still judged, until a good file is there again. Adding a word saves over the
// file read, the word added again to the file as it then is where another program changed it
// meanwhile, so that no save undoes another's.
//
// What the user is told and which documents are judged again are the server's
// (lsp_server.cpp); when to look (the folder's watch) is the command's (lsp_command.cpp);
// whose file it is to write, lsp_dictionary.h's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/file_state.h"
#include "core/dictionary.h"

namespace qlm {

class FollowedDictionary {
public:
    // How the file at the path stood when last looked at.
    enum class Standing {
        Loaded,      // it is the file the copy was loaded from
        Missing,     // there is no file at the path
        Unloadable,  // there is one, but it does not load (error() says why)
    };

    // What a look found.
    struct Look {
        bool copy_changed = false;      // the copy now holds other words: judge everything again
        bool standing_changed = false;  // the standing is another than before the look
    };

    FollowedDictionary() = default;
    FollowedDictionary(const FollowedDictionary&) = delete;
    FollowedDictionary& operator=(const FollowedDictionary&) = delete;

    // Follows the file at path from now on, loading it; false when it does not load (error()
    // says why), the file still followed, to be loaded once it is there and good.
    bool open(const std::string& path);

    // Looks whether the file is still the one loaded; loads it when another program replaced
    // it (unless it is the very file that failed to load last time).
    Look look();

    // What words are judged with: the copy last loaded. Null before any file loaded. The
    // object stays the same from the first load on (a judge may hold it); loads replace its
    // contents.
    const Dictionary* copy() const { return copy_.get(); }
    const std::string& path() const { return path_; }
    Standing standing() const { return standing_; }
    // Why the file did not load, for a message "PATH: error"; empty while it is loaded.
    const std::string& error() const { return error_; }

    // The outcome of an addition; error is the message of SaveFailed and OutOfMemory.
    enum class Added { Saved, NothingToRecord, SaveFailed, OutOfMemory };
    struct Addition {
        Added result = Added::Saved;
        std::string error;
    };
    // Adds the word (UTF-8) to the file, as add_word records it, and takes what was written,
    // or the file as it is right after, as the copy. Only while standing() is Loaded; the
    // caller looks first.
    Addition add(std::string_view utf8_word);

private:
    bool load();
    void take_written(const Dictionary& written);

    std::string path_;
    std::unique_ptr<Dictionary> copy_;
    ReadFile read_;    // of the file the copy was loaded from
    ReadFile looked_;  // of the file last looked at, loaded or not
    Standing standing_ = Standing::Missing;
    std::string error_;
};

}  // namespace qlm
