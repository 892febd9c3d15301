// qlm lsp: its command line, and the loop that feeds standard input to the server and its
// replies to standard output, watching the client's process and the folder of the dictionary
// and its word memory while it waits. Without a JSON library at build time the command only says so.
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "qlm/commands.h"
#include "qlm/output.h"

#ifdef QLM_HAVE_JSON
#include "core/fd_io.h"
#include "qlm/enchant_setup.h"
#include "qlm/lsp_dictionary.h"
#include "qlm/lsp_file_watch.h"
#include "qlm/lsp_messages.h"
#include "qlm/lsp_server.h"
#endif

#ifndef QLM_VERSION
#define QLM_VERSION "1.0"
#endif

namespace qlm {

namespace {

constexpr const char* kLspHelp =
    "Usage: qlm lsp [--dictionary=DICT]\n"
    "Serve spelling to an editor as a language server (the Language Server Protocol) on\n"
    "standard input and output: every word of an open document that the dictionary does\n"
    "not know is a diagnostic, with quick fixes that replace it with a suggestion or add\n"
    "it to the dictionary. With a word memory beside the dictionary (NAME.QLW beside\n"
    "NAME.QLM), words are judged with it too, at initializationOptions.strictness (off,\n"
    "or 0 to 10; 3 unless given), and a word added goes into the memory alone.\n"
    "\n"
    "      --dictionary=DICT  the dictionary, unless the client's initializationOptions\n"
    "                         name one; without either, quillmark/ru_RU.QLM or\n"
    "                         quillmark/ru.QLM in /usr/share/enchant-2, /etc/enchant and\n"
    "                         $ENCHANT_CONFIG_DIR (or $XDG_CONFIG_HOME/enchant, or\n"
    "                         ~/.config/enchant), the last found winning. A relative\n"
    "                         path is taken from the workspace root.\n"
    "\n"
    "Exit status 0 after the client's shutdown and exit, 1 when the input ends or the\n"
    "client goes without them, 2 on a usage error.\n";

enum : int { kDictionary = 0x100 };

#ifdef QLM_HAVE_JSON
using Clock = std::chrono::steady_clock;

// How often the server, waiting for input, looks whether the client's process is still there.
constexpr auto kClientCheck = std::chrono::milliseconds(1000);
// How long after a change in the dictionary's folder the server looks at the file: a file
// that a program writes in steps is mostly whole by then, and a burst of events is one look.
constexpr auto kSettle = std::chrono::milliseconds(50);

bool process_gone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Standard input as the message reader takes it. While it waits, the client's process is
// looked at now and then, and a change that the watch saw in the dictionary's folder is told
// to the server a moment after it came; both between messages, never while one is handled.
class InputWaiter {
public:
    explicit InputWaiter(LspServer& server) : server_(server) {}

    // Up to size bytes of standard input; 0 at its end or once the client is gone.
    std::size_t read(char* buffer, std::size_t size) {
        for (;;) {
            tell_settled_change();
            if (client_check_due()) {
                const std::optional<long> client = server_.client_process();
                if (client && process_gone(*client)) {
                    client_gone_ = true;
                    return 0;
                }
            }
            // A watch with nothing to watch has no descriptor, which poll passes over.
            pollfd ready[3] = {{STDIN_FILENO, POLLIN, 0}, {watch_.fd(), POLLIN, 0}, {memory_watch_.fd(), POLLIN, 0}};
            const int count = ::poll(ready, 3, wait_ms());
            if (count < 0 && errno == EINTR) continue;
            if (count > 0 && ready[1].revents != 0) take_watch_events(watch_);
            if (count > 0 && ready[2].revents != 0) take_watch_events(memory_watch_);
            if (count < 0 || ready[0].revents != 0) {
                const ssize_t got = read_some(STDIN_FILENO, buffer, size);
                return got > 0 ? static_cast<std::size_t>(got) : 0;
            }
            if (count == 0) {
                if (!watch_.complete()) watch_.refresh();
                if (!memory_watch_.complete()) memory_watch_.refresh();
            }
        }
    }

    bool client_gone() const { return client_gone_; }

    // After every message: initialize chooses the dictionary, and from then on its folder is
    // watched, for the dictionary's name and its memory's.
    void watch_dictionary() {
        if (watch_.path() != server_.dictionary_path() && !watch_.watch(server_.dictionary_path()))
            server_.dictionary_not_watched(std::strerror(watch_.error()));
        if (memory_watch_.path() != server_.memory_path() && !memory_watch_.watch(server_.memory_path()))
            server_.dictionary_not_watched(std::strerror(memory_watch_.error()));
    }

private:
    void take_watch_events(FileWatch& watch) {
        if (!watch.take_events()) return;
        if (!tell_at_) tell_at_ = Clock::now() + kSettle;
        watch.refresh();  // a link may lead elsewhere now, or a folder be back
    }

    void tell_settled_change() {
        if (!tell_at_ || Clock::now() < *tell_at_) return;
        tell_at_.reset();
        server_.dictionary_folder_changed();
    }

    bool client_check_due() {
        const Clock::time_point now = Clock::now();
        if (now < next_client_check_) return false;
        next_client_check_ = now + kClientCheck;
        return true;
    }

    // Until the next of the two checks.
    int wait_ms() const {
        Clock::time_point until = next_client_check_;
        if (tell_at_ && *tell_at_ < until) until = *tell_at_;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0) + 1);
    }

    LspServer& server_;
    FileWatch watch_;         // the dictionary's name
    FileWatch memory_watch_;  // its memory's
    std::optional<Clock::time_point> tell_at_;
    Clock::time_point next_client_check_ = Clock::now() + kClientCheck;
    bool client_gone_ = false;
};

int serve(const std::string& dictionary) {
    ::signal(SIGPIPE, SIG_IGN);
    // A message's body, its parsed text and the document are each a block as large as the
    // document, freed in turn; mapped apart from the heap, each goes back to the system when
    // freed, and the server holds about one document's worth between messages, not three.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ServerSettings settings;
    settings.dictionary = dictionary;
    settings.folders = enchant_folders(process_variable);
    if (const char* home = std::getenv("HOME")) settings.home = home;
    settings.version = QLM_VERSION;
    bool output_failed = false;
    LspServer server(settings, [&](std::string_view body) {
        const std::string message = framed(body);
        if (!output_failed && !write_fully(STDOUT_FILENO, message.data(), message.size())) output_failed = true;
    });
    InputWaiter input(server);
    MessageReader reader([&](char* buffer, std::size_t size) { return input.read(buffer, size); });
    while (!server.exited() && !output_failed) {
        Frame frame = reader.next();
        if (frame.kind == Frame::End) break;
        server.take(std::move(frame));
        input.watch_dictionary();
    }
    if (input.client_gone()) return 1;
    return server.exit_code();
}
#endif

}  // namespace

int run_lsp(int argc, char** argv) {
    static const option kOptions[] = {
        {"dictionary", required_argument, nullptr, kDictionary},
        {nullptr, 0, nullptr, 0},
    };
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kLspHelp);
    if (!arguments.operands.empty()) return usage_error("lsp", "no operands are taken");
    std::string dictionary;
    for (const auto& [option, value] : arguments.options)
        if (option == kDictionary) dictionary = value;
#ifdef QLM_HAVE_JSON
    return serve(dictionary);
#else
    report_error("lsp", "this qlm was built without a JSON library (Debian: nlohmann-json3-dev)");
    return kUsageError;
#endif
}

}  // namespace qlm
