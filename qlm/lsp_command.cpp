// qlm lsp: its command line, and the loop that feeds standard input to the server and its
// replies to standard output, watching the client's process while it waits. Without a JSON
// library at build time the command only says so.
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "qlm/commands.h"
#include "qlm/output.h"

#ifdef QLM_HAVE_JSON
#include "core/fd_io.h"
#include "qlm/enchant_setup.h"
#include "qlm/lsp_dictionary.h"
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
    "it to the dictionary.\n"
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
// How often the server, waiting for input, looks whether the client's process is still there.
constexpr int kClientCheckMs = 1000;

bool process_gone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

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
    bool client_gone = false;
    MessageReader reader([&](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&input, 1, kClientCheckMs);
            if (ready == 0) {
                const std::optional<long> client = server.client_process();
                if (client && process_gone(*client)) {
                    client_gone = true;
                    return 0;
                }
                continue;
            }
            if (ready < 0 && errno == EINTR) continue;
            const ssize_t got = read_some(STDIN_FILENO, buffer, size);
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    });
    while (!server.exited() && !output_failed) {
        Frame frame = reader.next();
        if (frame.kind == Frame::End) break;
        server.take(std::move(frame));
    }
    if (client_gone) return 1;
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
