// One session per server: the client's settings from initialize, the dictionary followed, and
// the open documents by URI. Every handler reads its parameters through the checked accessors
// below, so that a parameter of the wrong shape becomes an InvalidParams reply, never a crash.
#include "qlm/lsp_server.h"

#include <charconv>
#include <limits>
#include <map>
#include <new>

#include <nlohmann/json.hpp>

#include "core/text_encoding.h"
#include "qlm/lsp_code_actions.h"
#include "qlm/lsp_configuration.h"
#include "qlm/lsp_diagnostics.h"
#include "qlm/lsp_dictionary.h"
#include "qlm/lsp_documents.h"
#include "qlm/lsp_followed_dictionary.h"
#include "qlm/lsp_followed_memory.h"
#include "qlm/lsp_publishing.h"
#include "qlm/lsp_pull_diagnostics.h"
#include "qlm/lsp_spelling.h"
#include "qlm/lsp_utf8_repair.h"
#include "qlm/memory_check.h"
#include "qlm/text_decoding.h"
#include "reading/markup_language.h"
#include "reading/spelling_memory.h"
#include "reading/utf8_spelling.h"
#include "reading/word_forms.h"
#include "reading/word_judging.h"

namespace qlm {

namespace {

using nlohmann::json;

// JSON-RPC's and the protocol's error codes.
enum ErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
};

enum MessageType : int { kErrorMessage = 1, kWarningMessage = 2, kInfoMessage = 3 };

constexpr std::size_t kMostReplacements = 5;

// A parameter of the wrong shape; the request gets InvalidParams with this message.
struct BadParams {
    std::string message;
};

const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw BadParams{std::string("an object with \"") + key + "\" expected"};
    const auto it = object.find(key);
    if (it == object.end()) throw BadParams{std::string("\"") + key + "\" missing"};
    return *it;
}

const json* optional_member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const std::string& string_member(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) throw BadParams{std::string("\"") + key + "\" is not a string"};
    return value.get_ref<const std::string&>();
}

// A count (a line, a character): a negative one is 0. One that is no whole number the server
// can hold (a fraction, a line past 2^64, another type) is taken as past every end, as the
// protocol takes a position past the end, and unread is set for the user to be told: a change
// dropped would part the server's text from the editor's.
std::uint64_t count_member(const json& object, const char* key, bool& unread) {
    const json& value = member(object, key);
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return 0;
    unread = true;
    if (value.is_number_float() && value.get<double>() < 0) return 0;
    return std::numeric_limits<std::uint64_t>::max();
}

std::int64_t version_member(const json& object) {
    const json* value = optional_member(object, "version");
    return value != nullptr && value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

TextPosition position_of(const json& position, bool& unread) {
    return {count_member(position, "line", unread), count_member(position, "character", unread)};
}

// The path of a file: URI, percent escapes decoded; empty for another scheme.
std::string path_of_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return {};
    uri.remove_prefix(kScheme.size());
    uri = uri.substr(std::min(uri.find('/'), uri.size()));  // an authority (localhost) is dropped
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        unsigned value = 0;
        if (uri[i] == '%' && i + 2 < uri.size() &&
            std::from_chars(uri.data() + i + 1, uri.data() + i + 3, value, 16).ptr == uri.data() + i + 3) {
            path += static_cast<char>(value);
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// JSON-RPC messages are a few levels deep; a body nested deeper is refused before it is
// parsed, since the parser would build every level (a megabyte of "[" is a million arrays).
constexpr int kMostNesting = 256;

// Whether the arrays and objects of body (outside its strings) nest deeper than most.
bool nested_deeper_than(std::string_view body, int most) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

class LspServer::Session {
public:
    Session(ServerSettings settings, Send send) : settings_(std::move(settings)), send_(std::move(send)) {}

    void take(Frame& frame) {
        if (frame.kind == Frame::Message) {
            take_message(std::move(frame.body));
            return;
        }
        if (frame.kind == Frame::End) return;
        // Whose message it was cannot be known: an error reply with no id, and a word to the
        // user.
        const int code = frame.kind == Frame::TooLarge ? kInvalidRequest : kParseError;
        send_error(json(nullptr), code, frame.problem);
        log_message(kWarningMessage, "qlm: " + frame.problem);
    }

    // The body is let go of as soon as it is parsed: a document's text is held once.
    void take_message(std::string&& body) {
        if (const std::size_t repaired = repair_utf8(body))
            log_message(kWarningMessage, "qlm: a message with " + std::to_string(repaired) +
                                             " bytes or sequences that are not UTF-8, read as U+FFFD");
        if (nested_deeper_than(body, kMostNesting)) {
            send_error(json(nullptr), kInvalidRequest, "a message nested more than " + std::to_string(kMostNesting) + " deep");
            return;
        }
        json message = json::parse(body, nullptr, false);
        std::string().swap(body);
        if (message.is_discarded()) {
            send_error(json(nullptr), kParseError, "the message is not JSON");
            return;
        }
        const json* id = message.is_object() ? optional_member(message, "id") : nullptr;
        const bool request = message.is_object() && message.contains("id");
        const json id_value = id != nullptr && (id->is_number_integer() || id->is_string()) ? *id : json(nullptr);
        const json* method = optional_member(message, "method");
        if (method == nullptr || !method->is_string()) {
            // A response to nothing the server asked: dropped. Anything else is no request.
            if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
            send_error(id_value, kInvalidRequest, "not a JSON-RPC request or notification");
            return;
        }
        json no_params = json::object();
        const auto found_params = message.find("params");
        json& params = found_params != message.end() && !found_params->is_null() ? *found_params : no_params;
        try {
            dispatch(method->get_ref<const std::string&>(), request, id_value, params);
        } catch (const BadParams& bad) {
            if (request) send_error(id_value, kInvalidParams, bad.message);
        } catch (const json::exception& error) {
            if (request) send_error(id_value, kInvalidParams, error.what());
        } catch (const std::bad_alloc&) {
            if (request) send_error(id_value, kInternalError, "out of memory");
        }
    }

    bool exited() const { return exited_; }
    int exit_code() const { return shut_down_ ? 0 : 1; }
    std::optional<long> client_process() const { return client_process_; }

    const std::string& dictionary_path() const { return dictionary_.path(); }
    const std::string& memory_path() const { return memory_.path(); }
    std::optional<Publishing::Clock::time_point> next_settle() const { return publishing_.next_due(); }
    void publish_settled() {
        if (!initialized_ || shut_down_) return;
        for (const std::string& uri : publishing_.take_due(Publishing::Clock::now()))
            if (OpenDocument* open = find_document(uri)) publish(uri, *open);
    }
    // Between initialize and shutdown only: the client hears nothing before or after.
    void dictionary_folder_changed() {
        if (!initialized_ || shut_down_) return;
        try {
            follow_dictionary();
        } catch (const std::bad_alloc&) {
            log_message(kWarningMessage, "qlm: out of memory while loading the dictionary again");
        }
    }
    void dictionary_not_watched(const std::string& why) {
        if (told_not_watched_ || !initialized_ || shut_down_) return;
        told_not_watched_ = true;
        log_message(kWarningMessage, "qlm: " + dictionary_.path() + ": its folder cannot be watched (" + why +
                                         "); changes by other programs are seen when a document is opened or saved");
    }

private:
    struct OpenDocument {
        OpenDocument(std::string text, std::int64_t version, PositionEncoding encoding, std::string language_id)
            : document(std::move(text), version),
              spelling(encoding, markup_of_language_id(language_id)),
              language(std::move(language_id)) {}
        TextDocument document;
        DocumentSpelling spelling;  // the prose of its markup, as its languageId names one
        std::string language;       // its languageId
    };

    void dispatch(const std::string& method, bool request, const json& id, json& params) {
        if (method == "exit") {
            exited_ = true;
            return;
        }
        if (!initialized_ && method != "initialize") {
            if (request) send_error(id, kServerNotInitialized, "initialize first");
            return;
        }
        if (shut_down_) {
            if (request) send_error(id, kInvalidRequest, "the server is shutting down");
            return;
        }
        if (request) {
            if (method == "initialize") return initialize(id, params);
            if (method == "shutdown") {
                shut_down_ = true;
                return send_result(id, json(nullptr));
            }
            if (method == "textDocument/codeAction") return send_result(id, code_actions(params));
            if (method == "textDocument/diagnostic") return pull_diagnostics(id, params);
            if (method == "workspace/executeCommand") return execute_command(id, params);
            return send_error(id, kMethodNotFound, "no method " + method);
        }
        if (method == "textDocument/didOpen") return did_open(params);
        if (method == "textDocument/didChange") return did_change(params);
        if (method == "textDocument/didClose") return did_close(params);
        if (method == "textDocument/didSave") return follow_dictionary();
        if (method == "workspace/didChangeConfiguration") return change_configuration(params);
        // initialized, $/cancelRequest, $/setTrace and other notifications need nothing.
    }

    // Lifecycle --------------------------------------------------------------------------

    void initialize(const json& id, const json& params) {
        if (initialized_) return send_error(id, kInvalidRequest, "initialize came twice");
        if (const json* process = optional_member(params, "processId"); process && process->is_number_integer())
            client_process_ = process->get<long>();
        root_ = workspace_root(params);
        encoding_ = offers_utf8(params) ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
        pulls_ = client_pulls_diagnostics(params);
        takes_refresh_ = client_takes_diagnostics_refresh(params);
        client_.settle_delay = settings_.settle_delay;
        std::vector<std::string> problems;
        if (const json* options = optional_member(params, "initializationOptions"))
            problems = apply_settings(*options, client_).problems;
        initialized_ = true;
        json capabilities = {
            {"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"executeCommandProvider", {{"commands", {kAddWordCommand}}}},
        };
        if (pulls_) capabilities["diagnosticProvider"] = diagnostic_provider();
        send_result(id, {{"capabilities", capabilities}, {"serverInfo", {{"name", "qlm"}, {"version", settings_.version}}}});
        tell_setting_problems(problems);
        load_dictionary(dictionary_given());
    }

    // The client's dictionary, else the command line's.
    std::string dictionary_given() const { return client_.dictionary.empty() ? settings_.dictionary : client_.dictionary; }

    // Applied at once: another dictionary is loaded (and followed) in place of the one before,
    // and what judges otherwise has every document judged again.
    void change_configuration(const json& params) {
        const json* given = our_settings(params);
        if (given == nullptr) return;
        const SettingsChange change = apply_settings(*given, client_);
        tell_setting_problems(change.problems);
        if (change.dictionary) {
            const std::optional<std::string> path = choose_dictionary(dictionary_given(), settings_.folders, root_);
            if (!path || *path != dictionary_.path()) {
                judge_.reset();  // it holds the copy that the new file replaces
                load_dictionary(dictionary_given());
                return judge_everything_again();
            }
            follow_dictionary();
        }
        if (change.judging) judge_everything_again();
    }

    void tell_setting_problems(const std::vector<std::string>& problems) {
        for (const std::string& problem : problems) log_message(kWarningMessage, "qlm: a setting not taken: " + problem);
    }

    SpellingMemory spelling() const { return {memory_.words(), client_.strictness, memory_.index()}; }

    // The memory's judgements of the words met so far, kept while the memory and the
    // strictness stay what they are: a document says its words over and over, and a word the
    // memory holds rarely costs a search near it. Null without a memory.
    MemoryCheck* memory_check() {
        const SpellingMemory now = spelling();
        if (now.words == nullptr) {
            memory_check_.reset();
            judgements_.reset();
            return nullptr;
        }
        if (!memory_check_ || checked_generation_ != memory_.generation() ||
            memory_check_->memory().strictness != now.strictness) {
            memory_check_.reset();
            checked_generation_ = memory_.generation();
            judgements_ = std::make_unique<SharedJudgements>(kServerJudgementSlotsLog2);
            memory_check_ = std::make_unique<MemoryCheck>(now, *judgements_);
        }
        return memory_check_.get();
    }

    // Whether the memory holds a suggestion (UTF-8, as the speller gives it).
    bool memory_holds(std::string_view suggestion) const {
        const WordMemory* words = memory_.words();
        return words != nullptr && words->find(small_form(cp866_of_utf8(suggestion))).has_value();
    }

    // Whether capabilities.general.positionEncodings lists utf-8.
    static bool offers_utf8(const json& params) {
        const json* capabilities = optional_member(params, "capabilities");
        const json* general = capabilities ? optional_member(*capabilities, "general") : nullptr;
        const json* encodings = general ? optional_member(*general, "positionEncodings") : nullptr;
        if (encodings == nullptr || !encodings->is_array()) return false;
        for (const json& name : *encodings)
            if (name == "utf-8") return true;
        return false;
    }

    static std::string workspace_root(const json& params) {
        if (const json* uri = optional_member(params, "rootUri"); uri && uri->is_string())
            return path_of_file_uri(uri->get_ref<const std::string&>());
        if (const json* path = optional_member(params, "rootPath"); path && path->is_string()) return path->get<std::string>();
        if (const json* folders = optional_member(params, "workspaceFolders"); folders && folders->is_array() && !folders->empty())
            if (const json* uri = optional_member((*folders)[0], "uri"); uri && uri->is_string())
                return path_of_file_uri(uri->get_ref<const std::string&>());
        return {};
    }

    void load_dictionary(const std::string& given) {
        const std::optional<std::string> path = choose_dictionary(given, settings_.folders, root_);
        if (!path) {
            show_message(kErrorMessage, "qlm: no dictionary: give initializationOptions.dictionary or --dictionary, "
                                        "or install quillmark/ru_RU.QLM or quillmark/ru.QLM in an Enchant folder");
            return;
        }
        // Followed even when it does not load now: it is loaded once it is there and good.
        if (!dictionary_.open(*path)) show_message(kErrorMessage, "qlm: " + *path + ": " + dictionary_.error());
        make_judge();
        memory_.follow(*path);
        follow_memory();
    }

    void make_judge() {
        if (!judge_ && dictionary_.copy() != nullptr) judge_ = std::make_unique<WordJudge>(*dictionary_.copy());
    }

    // Looks at the dictionary file: a file that another program replaced is loaded and every
    // open document judged again; a change of how the file stands is told once.
    // The memory beside it is looked at after it, against the copy as it now is.
    void follow_dictionary() {
        const FollowedDictionary::Look look = dictionary_.look();
        if (look.standing_changed) tell_standing();
        if (look.copy_changed) {
            make_judge();
            log_message(kInfoMessage, "qlm: " + dictionary_.path() + ": changed by another program; loaded again");
        }
        const bool memory_changed = follow_memory();
        if (look.copy_changed || memory_changed) judge_everything_again();
    }

    // Looks at the memory; whether the words it judges with changed. A memory that is stale
    // or refused is said once, and not used until a sound one is there.
    bool follow_memory() {
        const FollowedMemory::Look look = memory_.look(dictionary_.copy());
        if (look.standing_changed || (look.memory_changed && told_memory_)) tell_memory(!look.standing_changed);
        return look.memory_changed;
    }

    // replaced: the memory stands as before, but another program put another one there.
    void tell_memory(bool replaced) {
        const std::string& path = memory_.path();
        told_memory_ = true;
        switch (memory_.status()) {
        case MemoryStatus::Loaded:
            return log_message(kInfoMessage, "qlm: " + path + (replaced ? ": changed by another program; loaded again"
                                                                        : ": the word memory is loaded"));
        case MemoryStatus::Missing:
            return log_message(kInfoMessage, "qlm: " + path + ": no word memory; words are judged by the dictionary alone");
        case MemoryStatus::Stale:
        case MemoryStatus::Refused:
            return log_message(kWarningMessage, "qlm: " + memory_.message());
        }
    }

    void tell_standing() {
        const std::string& path = dictionary_.path();
        const bool copy = dictionary_.copy() != nullptr;
        switch (dictionary_.standing()) {
        case FollowedDictionary::Standing::Loaded:
            return show_message(kInfoMessage, "qlm: " + path + ": the dictionary is there again and loaded");
        case FollowedDictionary::Standing::Missing:
            return show_message(kWarningMessage, "qlm: " + path + ": the dictionary is gone" +
                                                     (copy ? "; words are judged with the copy loaded before" : ""));
        case FollowedDictionary::Standing::Unloadable:
            return show_message(kWarningMessage, "qlm: " + path + ": the dictionary no longer loads (" +
                                                     dictionary_.error() + ")" +
                                                     (copy ? "; words are judged with the copy loaded before" : ""));
        }
    }

    void judge_everything_again() {
        for (auto& [uri, open] : documents_) {
            open.spelling.judge_all_again();
            publish(uri, open);
        }
        if (pulls_) ask_for_diagnostics_again();
    }

    // Documents --------------------------------------------------------------------------

    OpenDocument* find_document(const std::string& uri) {
        const auto it = documents_.find(uri);
        return it == documents_.end() ? nullptr : &it->second;
    }

    void did_open(json& params) {
        json& item = params.at("textDocument");
        const std::string uri = string_member(item, "uri");
        string_member(item, "text");  // a string, or the parameters are wrong
        std::string text = std::move(item.at("text").get_ref<std::string&>());
        documents_.erase(uri);
        publishing_.forget(uri);
        follow_dictionary();
        const json* language = optional_member(item, "languageId");
        std::string language_id = language && language->is_string() ? language->get<std::string>() : std::string();
        OpenDocument& open =
            documents_.try_emplace(uri, std::move(text), version_member(item), encoding_, std::move(language_id)).first->second;
        open.spelling.lines_changed({0, 0, open.document.line_count()});
        publish(uri, open);
    }

    void did_change(const json& params) {
        const json& item = member(params, "textDocument");
        const std::string& uri = string_member(item, "uri");
        OpenDocument* open = find_document(uri);
        if (open == nullptr) return log_message(kWarningMessage, "qlm: a change to " + uri + ", which is not open, ignored");
        const json& changes = member(params, "contentChanges");
        if (!changes.is_array()) throw BadParams{"\"contentChanges\" is not an array"};
        bool unread = false;
        for (const json& change : changes) {
            const std::string& text = string_member(change, "text");
            const json* range = optional_member(change, "range");
            const LineChange lines =
                range == nullptr ? open->document.replace_all(text)
                                 : open->document.replace(position_of(member(*range, "start"), unread),
                                                          position_of(member(*range, "end"), unread), text, encoding_);
            open->spelling.lines_changed(lines);
        }
        open->document.set_version(version_member(item));
        if (unread) tell_unread_position(uri);
        if (client_.settle_delay.count() == 0) return publish(uri, *open);
        publishing_.changed(uri, Publishing::Clock::now(), client_.settle_delay);
    }

    void tell_unread_position(const std::string& uri) {
        log_message(kWarningMessage, "qlm: " + uri + ": a position that is not a whole number (a fraction, or past "
                                     "2^64) taken as past the end");
    }

    void did_close(const json& params) {
        const std::string& uri = string_member(member(params, "textDocument"), "uri");
        if (documents_.erase(uri) == 0) return;
        publishing_.forget(uri);
        if (pulls_) return;
        send_notification("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }

    // Diagnostics ------------------------------------------------------------------------

    // Pushed only to a client that does not pull, and only when they are not those last sent.
    void publish(const std::string& uri, OpenDocument& open) {
        if (!judge_ || pulls_) return;
        const std::string items = current_items(open);
        if (!publishing_.take_if_new(uri, items)) return;
        send_(diagnostics_message(uri, open.document.version(), items));
    }

    // The diagnostics of the document as it is now; none for a language not judged.
    std::string current_items(OpenDocument& open) {
        if (!judges_language(client_, open.language)) return "[]";
        open.spelling.bring_up_to_date(open.document, decoder_, *judge_, memory_check());
        return diagnostics_items(open.document, open.spelling, client_.severity);
    }

    // A document not open, or before a dictionary is there, has none.
    void pull_diagnostics(const json& id, const json& params) {
        const std::string& uri = string_member(member(params, "textDocument"), "uri");
        OpenDocument* open = find_document(uri);
        const std::string items = open != nullptr && judge_ ? current_items(*open) : "[]";
        const json* previous = optional_member(params, "previousResultId");
        const std::string_view previous_id =
            previous != nullptr && previous->is_string() ? std::string_view(previous->get_ref<const std::string&>()) : "";
        send_(diagnostic_report(id, Publishing::digest_of(items), items, previous_id));
    }

    // Only to a client that takes it; another asks again when it will.
    void ask_for_diagnostics_again() {
        if (!takes_refresh_) return;
        send_(dumped({{"jsonrpc", "2.0"}, {"id", "qlm-refresh-" + std::to_string(++refreshes_)},
                      {"method", "workspace/diagnostic/refresh"}, {"params", nullptr}}));
    }

    // Code actions and the command -------------------------------------------------------

    json code_actions(const json& params) {
        const std::string& uri = string_member(member(params, "textDocument"), "uri");
        OpenDocument* open = find_document(uri);
        if (open == nullptr) throw BadParams{"no open document " + uri};
        const json& range = member(params, "range");
        bool unread = false;
        const TextPosition start = position_of(member(range, "start"), unread);
        const TextPosition end = position_of(member(range, "end"), unread);
        if (unread) tell_unread_position(uri);
        json actions = json::array();
        if (!judge_ || !admits_quick_fixes(params) || !judges_language(client_, open->language)) return actions;
        open->spelling.bring_up_to_date(open->document, decoder_, *judge_, memory_check());
        const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(end.line, open->spelling.line_count() - 1));
        for (std::size_t line = static_cast<std::size_t>(start.line); line <= last; ++line) {
            for (const UnknownWord& word : open->spelling.unknown_words(line)) {
                // The word meets the range (a range that is a place touches the word it is in).
                if (line == start.line && word.end_unit < start.character) continue;
                if (line == end.line && word.first_unit > end.character) continue;
                const std::string_view text = open->document.line_with_end(line).substr(word.begin, word.end - word.begin);
                const std::vector<std::string> replacements =
                    utf8_suggestions(*dictionary_.copy(), text, kMostReplacements, spelling());
                add_word_actions(actions, uri, line, word, text, replacements, client_.severity,
                                 !replacements.empty() && memory_holds(replacements[0]));
            }
        }
        return actions;
    }

    void execute_command(const json& id, const json& params) {
        const std::string& command = string_member(params, "command");
        if (command != kAddWordCommand) return send_error(id, kInvalidParams, "no command " + command);
        const json* arguments = optional_member(params, "arguments");
        if (arguments == nullptr || !arguments->is_array() || arguments->empty() || !(*arguments)[0].is_string())
            throw BadParams{std::string(kAddWordCommand) + " takes the word as its argument"};
        add_to_dictionary((*arguments)[0].get_ref<const std::string&>());
        send_result(id, json(nullptr));
    }

    // Into the file as it is: looked at first, so that the copy the word is added to is the
    // file's; the save adds it again to whatever another program put there meanwhile.
    void add_to_dictionary(const std::string& word) {
        const std::string& path = dictionary_.path();
        if (path.empty()) return show_message(kErrorMessage, "qlm: no dictionary to add \"" + word + "\" to");
        follow_dictionary();
        const std::string not_added = "; \"" + word + "\" not added";
        switch (dictionary_.standing()) {
        case FollowedDictionary::Standing::Loaded: break;
        case FollowedDictionary::Standing::Missing:
            return show_message(kErrorMessage, "qlm: " + path + ": the dictionary is missing" + not_added);
        case FollowedDictionary::Standing::Unloadable:
            return show_message(kErrorMessage, "qlm: " + path + ": the dictionary does not load (" +
                                                   dictionary_.error() + ")" + not_added);
        }
        if (!is_users_own(path, settings_.home, root_))
            return show_message(kErrorMessage, "qlm: " + path +
                                                   ": not the user's own dictionary (under the home folder or the "
                                                   "workspace)" + not_added);
        if (memory_.words() != nullptr) return add_to_memory(word);
        const FollowedDictionary::Addition addition = dictionary_.add(word);
        switch (addition.result) {
        case FollowedDictionary::Added::Saved: return judge_everything_again();
        case FollowedDictionary::Added::NothingToRecord:
            return show_message(kErrorMessage, "qlm: \"" + word + "\" gives the dictionary nothing to record");
        case FollowedDictionary::Added::OutOfMemory: return show_message(kErrorMessage, "qlm: out of memory");
        case FollowedDictionary::Added::SaveFailed:
            return show_message(kErrorMessage, "qlm: " + path + ": " + addition.error + not_added);
        }
    }

    // With a memory, the word goes there alone, as the user's own: its letters teach the
    // dictionary nothing, so that adding жыраф does not make жыра or жырафа correct too.
    void add_to_memory(const std::string& word) {
        const std::string not_added = "; \"" + word + "\" not added";
        const FollowedMemory::Addition addition = memory_.add_own(word);
        switch (addition.result) {
        case FollowedMemory::Added::Saved: return judge_everything_again();
        case FollowedMemory::Added::NothingToRecord:
            return show_message(kErrorMessage, "qlm: \"" + word + "\" is no word the word memory keeps");
        case FollowedMemory::Added::OutOfMemory: return show_message(kErrorMessage, "qlm: out of memory");
        case FollowedMemory::Added::NotUsable:
        case FollowedMemory::Added::SaveFailed:
            return show_message(kErrorMessage, "qlm: " + addition.error + not_added);
        }
    }

    // Sending ----------------------------------------------------------------------------

    void send_result(const json& id, const json& result) {
        send_(dumped({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}));
    }
    void send_error(const json& id, int code, const std::string& message) {
        send_(dumped({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
    }
    void send_notification(const char* method, const json& params) {
        send_(dumped({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}));
    }
    void show_message(int type, const std::string& message) {
        send_notification("window/showMessage", {{"type", type}, {"message", message}});
    }
    void log_message(int type, const std::string& message) {
        send_notification("window/logMessage", {{"type", type}, {"message", message}});
    }

    ServerSettings settings_;
    Send send_;
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exited_ = false;
    std::optional<long> client_process_;
    std::string root_;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    ClientSettings client_;
    bool pulls_ = false;         // the client asks for diagnostics: none is pushed
    bool takes_refresh_ = false;  // and may be asked to ask again
    std::uint64_t refreshes_ = 0;
    Publishing publishing_;
    FollowedDictionary dictionary_;
    FollowedMemory memory_;
    // 2^14 slots, half a megabyte: the distinct words of a few large documents.
    static constexpr unsigned kServerJudgementSlotsLog2 = 14;
    std::unique_ptr<SharedJudgements> judgements_;
    std::unique_ptr<MemoryCheck> memory_check_;  // over judgements_, for spelling() as it was
    std::uint64_t checked_generation_ = 0;        // memory_'s, when memory_check_ was made
    bool told_memory_ = false;  // something was said of the memory: its changes are said too
    std::unique_ptr<WordJudge> judge_;  // over dictionary_'s copy, once there is one
    bool told_not_watched_ = false;
    ChunkDecoder decoder_{TextEncoding::Utf8};
    std::map<std::string, OpenDocument> documents_;
};

LspServer::LspServer(ServerSettings settings, Send send)
    : session_(std::make_unique<Session>(std::move(settings), std::move(send))) {}
LspServer::~LspServer() = default;

void LspServer::take(Frame frame) { session_->take(frame); }
void LspServer::take_message(std::string body) { session_->take_message(std::move(body)); }
bool LspServer::exited() const { return session_->exited(); }
int LspServer::exit_code() const { return session_->exit_code(); }
std::optional<long> LspServer::client_process() const { return session_->client_process(); }
const std::string& LspServer::dictionary_path() const { return session_->dictionary_path(); }
const std::string& LspServer::memory_path() const { return session_->memory_path(); }
std::optional<std::chrono::steady_clock::time_point> LspServer::next_settle() const { return session_->next_settle(); }
void LspServer::publish_settled() { session_->publish_settled(); }
void LspServer::dictionary_folder_changed() { session_->dictionary_folder_changed(); }
void LspServer::dictionary_not_watched(const std::string& why) { session_->dictionary_not_watched(why); }

}  // namespace qlm
