// Picking the command, the top-level help and version, and the command-line reading that
// every command shares.
#include "qlm/qlm_run.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "qlm/commands.h"
#include "qlm/output.h"
#include "qlm/utf8_text.h"

namespace qlm {

namespace {

constexpr const char* kHelp =
    "Usage: qlm COMMAND [OPTIONS] ARGS\n"
    "Look into Quillmark dictionaries, compare them, and check words against them.\n"
    "\n"
    "Commands:\n"
    "  list DICT                 every entry of DICT, one a line, in image order\n"
    "  import [LISTING] -o DICT  build DICT from listing lines (standard input without LISTING)\n"
    "  diff A B                  the entries of A that B lacks (-) and of B that A lacks (+)\n"
    "  stats [--json] DICT       how many entries each table holds, the total and the fill\n"
    "  check DICT [FILE...]      the words of the texts that DICT does not know\n"
    "  evaluate DICT [FILE...]   how many words of the texts DICT knows and typos it catches\n"
    "  suggest DICT [WORD...]    the words that are not correct alone, with suggestions\n"
    "  enchant DICT [TAG]        make DICT Enchant's dictionary for TAG (default ru_RU)\n"
    "  enchant --status [TAG]    which dictionary Enchant finds for TAG, and who answers it\n"
    "  lsp [--dictionary=DICT]   serve spelling to an editor as a language server\n"
    "  words COMMAND ...         a word memory listed, written from a list, merged, pruned\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help; 'qlm COMMAND --help' shows a command's\n"
    "      --version  show the version\n"
    "\n"
    "Dictionaries are named by their paths exactly as given. Output is UTF-8. Exit status:\n"
    "0 on success, 1 when diff finds a difference, check an unknown word, suggest a word\n"
    "that is not correct or enchant --status a tag that the quillmark provider does not\n"
    "answer with a dictionary that loads, 2 on error.\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"list", run_list}, {"import", run_import}, {"diff", run_diff}, {"stats", run_stats}, {"check", run_check},
    {"evaluate", run_evaluate}, {"suggest", run_suggest}, {"enchant", run_enchant}, {"lsp", run_lsp},
    {"words", run_words},
};

}  // namespace

bool read_arguments(int argc, char** argv, const char* short_options, const option* long_options,
                    Arguments& arguments) {
    const std::string command = argv[0];
    // ':' first: a missing option argument is told apart from an unknown option.
    const std::string shorts = std::string(":h") + short_options;
    std::vector<option> longs;
    for (const option* o = long_options; o != nullptr && o->name != nullptr; ++o) longs.push_back(*o);
    longs.push_back({"help", no_argument, nullptr, 'h'});
    longs.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // glibc: start afresh, also when run twice in one process
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') {
            // A long option is named as it was written, a short one by its letter alone.
            const std::string written = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            const bool long_form = written.rfind("--", 0) == 0 && (c == ':' || optopt == 0 || optopt > 0xFF ||
                                                                   written.find('=') != std::string::npos);
            const std::string what =
                long_form ? written.substr(0, written.find('=')) : std::string("-") + static_cast<char>(optopt);
            std::string problem = "unknown option " + in_quotes(what);
            if (c == ':') problem = "option " + in_quotes(what) + " needs a value";
            if (c == '?' && long_form && optopt != 0) problem = "option " + in_quotes(what) + " takes no value";
            usage_error(command, problem);
            return false;
        }
        if (c == 'h') {
            arguments.help = true;
            continue;
        }
        arguments.options.emplace_back(c, optarg != nullptr ? optarg : "");
    }
    for (int i = optind; i < argc; ++i) arguments.operands.emplace_back(argv[i]);
    return true;
}

int usage_error(const std::string& command, const std::string& message) {
    report_error(command, message + "; see qlm " + command + " --help");
    return kUsageError;
}

int unknown_encoding_error(const std::string& command, const std::string& name) {
    return usage_error(command, "unknown encoding " + in_quotes(name) + " (utf-8, cp866, cp1251 or koi8-r)");
}

int show_help(const char* text) {
    Output output;
    output.write(text);
    return finish_output(output) ? 0 : 2;
}

int run_qlm(int argc, char** argv) {
    if (argc < 2) {
        report_error("no command given; see qlm --help");
        return kUsageError;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return show_help(kHelp);
    if (first == "--version") return show_help("qlm (Quillmark dictionary tools) " QLM_VERSION "\n");
    for (const Command& command : kCommands)
        if (first == command.name) return command.run(argc - 1, argv + 1);
    if (!first.empty() && first[0] == '-')
        report_error("unknown option " + in_quotes(first) + "; see qlm --help");
    else
        report_error("unknown command " + in_quotes(first) + "; see qlm --help");
    return kUsageError;
}

}  // namespace qlm
