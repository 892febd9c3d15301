// qlm evaluate: its command line and its figures.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/evaluate_run.h"
#include "qlm/output.h"
#include "parallel/worker_pool.h"
#include "qlm/utf8_text.h"
#include "qlm/word_memory_options.h"

namespace qlm {

namespace {

constexpr const char* kEvaluateHelp =
    "Usage: qlm evaluate [OPTIONS] DICT [FILE...]\n"
    "Tell how well the dictionary DICT knows the words of the texts (the FILEs, or standard\n"
    "input; '-' is standard input) and how well it catches typos of them. Every word is\n"
    "judged where it stands, as 'qlm check' judges it. From each judged word of four letters\n"
    "or more, seeded typos are made, the kinds in turn: a letter replaced by another, a\n"
    "letter left out, a letter put in, two neighbours swapped. Each is judged in its word's\n"
    "place; a typo that is a word of the texts, or that gives verban nothing, is dropped.\n"
    "The typos depend on the texts and the seed alone, so every dictionary meets the same.\n"
    "\n"
    "Written one a line: words (judged), known, known%, typos (judged), caught (those\n"
    "DICT does not know), caught%, and caught% for each kind of typo; a percentage of\n"
    "nothing is '-'. With --suggestions, also suggested@1% and suggested@5%, overall and\n"
    "for each kind: of the caught typos whose word DICT knows, the share whose word is the\n"
    "first of the suggestions 'qlm suggest' gives for the typo, and among the first five.\n"
    "With the word memory beside DICT (DICT.QLW), words and typos are judged and the\n"
    "suggestions ranked with it, as 'qlm check' and 'qlm suggest' use it.\n"
    "Exit status 0, or 2 on error.\n"
    "\n"
    "      --encoding=NAME  the texts' encoding: utf-8 (the default), cp866, cp1251, koi8-r\n"
    "      --seed=N         the typos' seed, a whole number (default 1)\n"
    "      --typos=N        typos per word, 0 to 1000 (default 1)\n"
    "      --json           write the figures as one JSON object with the same names\n"
    "      --suggestions    measure the suggestions too (slower)\n"
    "      --list-typos     write every judged typo instead of the figures, one a line, as\n"
    "                       KIND WORD TYPO, in the order of the texts\n";

constexpr const char* kEvaluateThreadsHelp = "\nQLM_THREADS=N caps the threads that judge the texts.\n";

enum : int { kEncoding = 0x100, kSeed, kTypos, kJson, kSuggestions, kListTypos };

constexpr std::uint64_t kMostTyposPerWord = 1000;

bool read_whole_number(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A share in per cent with two decimals, rounded half up; "-" for a share of nothing.
std::string percentage(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return "-";
    const std::uint64_t hundredths = (part * 20000 + whole) / (2 * whole);
    std::string text = std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths / 10 % 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

std::uint64_t sum_of(const std::uint64_t (&by_kind)[kTypoKinds]) {
    std::uint64_t sum = 0;
    for (std::uint64_t n : by_kind) sum += n;
    return sum;
}

std::string figures_text(const EvaluationCounts& counts, bool json, bool suggestions) {
    std::string text;
    auto add = [&](const std::string& name, const std::string& value) {
        if (json)
            text += (text.empty() ? "{\"" : ", \"") + name + "\": " + (value == "-" ? "null" : value);
        else
            text += name + " " + value + "\n";
    };
    add("words", std::to_string(counts.words));
    add("known", std::to_string(counts.known));
    add("known%", percentage(counts.known, counts.words));
    add("typos", std::to_string(counts.all_typos()));
    add("caught", std::to_string(counts.all_caught()));
    add("caught%", percentage(counts.all_caught(), counts.all_typos()));
    for (int kind = 0; kind < kTypoKinds; ++kind)
        add(std::string("caught% ") + kTypoKindNames[kind], percentage(counts.caught[kind], counts.typos[kind]));
    if (suggestions) {
        const SuggestionCounts& s = counts.suggestions;
        add("suggested@1%", percentage(sum_of(s.first), sum_of(s.tried)));
        add("suggested@5%", percentage(sum_of(s.in_five), sum_of(s.tried)));
        for (int kind = 0; kind < kTypoKinds; ++kind) {
            add(std::string("suggested@1% ") + kTypoKindNames[kind], percentage(s.first[kind], s.tried[kind]));
            add(std::string("suggested@5% ") + kTypoKindNames[kind], percentage(s.in_five[kind], s.tried[kind]));
        }
    }
    if (json) text += "}\n";
    return text;
}

}  // namespace

int run_evaluate(int argc, char** argv) {
    static const option kOptions[] = {
        {"encoding", required_argument, nullptr, kEncoding},
        {"seed", required_argument, nullptr, kSeed},
        {"typos", required_argument, nullptr, kTypos},
        {"json", no_argument, nullptr, kJson},
        {"suggestions", no_argument, nullptr, kSuggestions},
        {"list-typos", no_argument, nullptr, kListTypos},
        {nullptr, 0, nullptr, 0},
    };
    const std::vector<option> all_options = with_memory_options(kOptions);
    Arguments arguments;
    if (!read_arguments(argc, argv, "", all_options.data(), arguments)) return kUsageError;
    if (arguments.help) return show_help((std::string(kEvaluateHelp) + kMemoryOptionsHelp + kEvaluateThreadsHelp).c_str());

    EvaluateOptions options;
    MemoryChoice choice;
    bool json = false;
    for (const auto& [option, value] : arguments.options) {
        std::uint64_t number = 0;
        std::string error;
        if (take_memory_option(option, value, choice, error)) {
            if (!error.empty()) return usage_error("evaluate", error);
            continue;
        }
        if (option == kJson) json = true;
        if (option == kSuggestions) options.follow_up.suggestions = true;
        if (option == kListTypos) options.follow_up.list = true;
        if (option == kEncoding && !encoding_from_name(value, options.encoding))
            return unknown_encoding_error("evaluate", value);
        if (option == kSeed) {
            if (!read_whole_number(value, number))
                return usage_error("evaluate", "invalid seed " + in_quotes(value) + " (a whole number from 0 to " +
                                                   std::to_string(UINT64_MAX) + ")");
            options.seed = number;
        }
        if (option == kTypos) {
            if (!read_whole_number(value, number) || number > kMostTyposPerWord)
                return usage_error("evaluate", "invalid number of typos " + in_quotes(value) + " (0 to " +
                                                   std::to_string(kMostTyposPerWord) + ")");
            options.typos = static_cast<unsigned>(number);
        }
    }
    if (arguments.operands.empty()) return usage_error("evaluate", "no dictionary given");
    const std::string& path = arguments.operands[0];
    options.files.assign(arguments.operands.begin() + 1, arguments.operands.end());
    if (options.files.empty()) options.files.push_back("-");
    options.threads = worker_thread_count();
    // Suggestions cost some hundred times what judging does: smaller chunks spread a short
    // text over the threads too. The figures do not depend on where the chunks end.
    if (options.follow_up.suggestions) options.chunk_size = std::size_t{1} << 16;

    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) {
        report_error(path, loaded.error);
        return 2;
    }
    const ChosenMemory memory = choose_memory(choice, path, *loaded.dictionary);
    if (!memory.ok) return 2;
    options.memory = memory.spelling();
    Output output;
    if (options.follow_up.list) options.typo_list = &output;
    const EvaluateResult result = evaluate_texts(*loaded.dictionary, options);
    if (!result.ok) {
        finish_output(output);
        return 2;
    }
    if (!options.follow_up.list) output.write(figures_text(result.counts, json, options.follow_up.suggestions));
    return finish_output(output) ? 0 : 2;
}

}  // namespace qlm
