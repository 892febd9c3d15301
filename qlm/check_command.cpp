// qlm check: its command line.
#include "qlm/check_run.h"
#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/output.h"
#include "qlm/word_memory_options.h"
#include "parallel/worker_pool.h"

namespace qlm {

namespace {

constexpr const char* kCheckHelp =
    "Usage: qlm check [OPTIONS] DICT [FILE...]\n"
    "Write every word of the texts (the FILEs, or standard input; '-' is standard input)\n"
    "that the dictionary DICT does not know, one a line, as FILE:LINE:COLUMN: WORD.\n"
    "A word is a run of Russian letters; DICT knows it when it holds every combination\n"
    "that verban would record from it where it stands. A word that gives verban nothing\n"
    "(a capital after its first letter) is not judged. Exit status 0 when every judged\n"
    "word is known, 1 when one is not, 2 on error.\n"
    "\n"
    "      --encoding=NAME  the texts' encoding: utf-8 (the default), cp866, cp1251, koi8-r\n"
    "      --explain        write the entries each unknown word misses under it\n"
    "      --suggest        add to each word's line ': S1, S2, ...', the suggestions that\n"
    "                       'qlm suggest' gives for the word alone (':' when none)\n"
    "      --summary        write the counts of words, judged, known and unknown words to\n"
    "                       standard error at the end\n";

constexpr const char* kCheckMemoryHelp =
    "\n"
    "With a word memory (DICT.QLW beside DICT, or --words), a word the memory holds is\n"
    "known, and one it takes for a typo of a far more frequent word, or for a word the\n"
    "texts write with a capital, is written with that word as its first suggestion\n"
    "(--explain says which).\n"
    "\n"
    "QLM_THREADS=N caps the threads that judge the texts.\n";

enum : int { kEncoding = 0x100, kExplain, kSummary, kSuggest };

}  // namespace

int run_check(int argc, char** argv) {
    static const option kOptions[] = {
        {"encoding", required_argument, nullptr, kEncoding},
        {"explain", no_argument, nullptr, kExplain},
        {"summary", no_argument, nullptr, kSummary},
        {"suggest", no_argument, nullptr, kSuggest},
        {nullptr, 0, nullptr, 0},
    };
    const std::vector<option> options_with_memory = with_memory_options(kOptions);
    Arguments arguments;
    if (!read_arguments(argc, argv, "", options_with_memory.data(), arguments)) return kUsageError;
    if (arguments.help) return show_help((std::string(kCheckHelp) + kMemoryOptionsHelp + kCheckMemoryHelp).c_str());

    CheckOptions options;
    MemoryChoice choice;
    for (const auto& [option, value] : arguments.options) {
        std::string error;
        if (take_memory_option(option, value, choice, error)) {
            if (!error.empty()) return usage_error("check", error);
            continue;
        }
        if (option == kExplain) options.explain = true;
        if (option == kSummary) options.summary = true;
        if (option == kSuggest) options.suggest = true;
        if (option == kEncoding && !encoding_from_name(value, options.encoding))
            return unknown_encoding_error("check", value);
    }
    if (arguments.operands.empty()) return usage_error("check", "no dictionary given");
    const std::string& path = arguments.operands[0];
    options.files.assign(arguments.operands.begin() + 1, arguments.operands.end());
    options.threads = worker_thread_count();

    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) {
        report_error(path, loaded.error);
        return 2;
    }
    const ChosenMemory memory = choose_memory(choice, path, *loaded.dictionary);
    if (!memory.ok) return 2;
    options.memory = memory.spelling();
    Output output;
    return check_texts(*loaded.dictionary, options, output).exit_code;
}

}  // namespace qlm
