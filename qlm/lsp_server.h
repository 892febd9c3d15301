// The language server's dispatcher: takes the frames the message reader gives, reads each
// body as JSON-RPC 2.0, and answers the Language Server Protocol's requests and
// notifications that a spelling server serves: the lifecycle (initialize, shutdown, exit),
// open documents with incremental changes, diagnostics of the words the dictionary does not
// know, code actions that replace a word or add it to the dictionary, and the command that
// adds it. What it sends goes to a sink as message bodies; framing them, reading standard
// input and watching the client's process are the command's (lsp_command.cpp).
//
// The dictionary file is followed (lsp_followed_dictionary.h): the server looks at it when a
// document is opened or saved, before it adds a word, and whenever the command says that its
// folder changed (the command watches it); a file another program replaced is loaded and every
// open document's diagnostics published again. A file gone or no longer loading is told once
// (window/showMessage), its last copy still judging, and adds refused until it is back. The
// word memory beside it (lsp_followed_memory.h) is followed the same way: used where it is a
// sound memory of the dictionary, a stale or refused one said once (window/logMessage) and
// not used; where there is one, adding a word puts it there alone, as the user's own. The
// memory's strictness comes from initializationOptions.strictness.
//
// Nothing a client sends ends the server but exit: a body that is no JSON, a message that
// is no JSON-RPC, an unknown method, parameters of the wrong shape, a document never opened
// each get the protocol's error reply (a notification is dropped), and the server goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qlm/lsp_messages.h"

namespace qlm {

struct ServerSettings {
    std::string dictionary;            // --dictionary, or empty
    std::vector<std::string> folders;  // where quillmark/ru_RU.QLM or ru.QLM is looked for
    std::string home;                  // the user's home folder: dictionaries under it are theirs
    std::string version = "1.0";       // told to the client in serverInfo
};

// The command that adds a word (its one argument) to the dictionary.
inline constexpr std::string_view kAddWordCommand = "qlm.addToDictionary";

class LspServer {
public:
    using Send = std::function<void(std::string_view body)>;

    LspServer(ServerSettings settings, Send send);
    ~LspServer();
    LspServer(const LspServer&) = delete;
    LspServer& operator=(const LspServer&) = delete;

    // A frame from the reader other than its end.
    void take(Frame frame);
    // One message's body.
    void take_message(std::string body);

    // exit has come: the server is to end with exit_code().
    bool exited() const;
    // 0 once shutdown has been asked, else 1.
    int exit_code() const;
    // The process the client named in initialize, whose end ends the server.
    std::optional<long> client_process() const;

    // The dictionary file followed, as initialize chose it; empty before, or when there is none.
    const std::string& dictionary_path() const;
    // The word memory beside it (NAME.QLW), followed with it; empty when there is no dictionary.
    const std::string& memory_path() const;
    // Something touched the dictionary's or its memory's name in their folder: the server
    // looks at both files.
    void dictionary_folder_changed();
    // The dictionary's folder cannot be watched (why): logged, once; the file is then looked at
    // only when a document is opened or saved and before an addition.
    void dictionary_not_watched(const std::string& why);

private:
    class Session;
    std::unique_ptr<Session> session_;
};

}  // namespace qlm
