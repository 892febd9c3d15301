// qlm words: a word memory (NAME.QLW) as text and back, memories merged, rare forms left out.
// The list's lines are word_list.h's, the file's layout core/word_memory_file.h's, and every
// write goes through memory_saving.h, under the lock of the dictionary the memory is for.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/word_memory_loading.h"
#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/memory_saving.h"
#include "qlm/line_files.h"
#include "qlm/output.h"
#include "qlm/utf8_text.h"
#include "qlm/word_list.h"

namespace qlm {

namespace {

constexpr const char* kWordsHelp =
    "Usage: qlm words list FILE\n"
    "  or:  qlm words import LIST (OUT | --beside) --dictionary=DICT [--at-least=N]\n"
    "  or:  qlm words merge A [B...] (OUT | --beside) --dictionary=DICT [--at-least=N]\n"
    "  or:  qlm words prune DICT --at-least=N\n"
    "Look into a word memory (DICT.QLW beside DICT: the texts' word forms, how often each\n"
    "occurred and how often with a capital), write one from a list, merge several, or\n"
    "leave the rare forms out. 'qlm words COMMAND --help' tells more of each.\n";

constexpr const char* kListHelp =
    "Usage: qlm words list FILE\n"
    "Write every form of the word memory FILE, one a line in the memory's order, as\n"
    "FORM<TAB>COUNT<TAB>CAPITALISED, with <TAB>own after the user's own words. COUNT is\n"
    "how often the form occurred, CAPITALISED how often of those it was written with a\n"
    "capital where a capital says something (not at the start of a sentence or a line).\n";

constexpr const char* kImportHelp =
    "Usage: qlm words import LIST (OUT | --beside) --dictionary=DICT [--at-least=N]\n"
    "Write the word memory OUT of the dictionary DICT from the lines of LIST (standard\n"
    "input when it is '-'), as 'qlm words list' writes them, in any order, each form once;\n"
    "blank lines and lines that begin with '#' are left out. A memory listed and imported\n"
    "again for the same dictionary is the same file, byte for byte. OUT is written under\n"
    "DICT's lock, and not at all when a line is bad.\n"
    "\n"
    "  -d, --dictionary=DICT  the dictionary the memory belongs to (its fingerprint)\n"
    "      --beside           write the memory beside DICT (DICT.QLW), with no OUT\n"
    "      --at-least=N       leave out the forms seen fewer than N times, but for the\n"
    "                         user's own words\n";

constexpr const char* kMergeHelp =
    "Usage: qlm words merge A [B...] (OUT | --beside) --dictionary=DICT [--at-least=N]\n"
    "Write the word memory OUT of the dictionary DICT with every form of the memories\n"
    "A, B, ...: the counts of a form summed, a form the user's own when it is so in any of\n"
    "them. For the parts of a dictionary built apart and joined with meldor: DICT is the\n"
    "joined dictionary. OUT is written under DICT's lock, and not at all on an error.\n"
    "\n"
    "  -d, --dictionary=DICT  the dictionary the memory belongs to (its fingerprint)\n"
    "      --beside           write the memory beside DICT (DICT.QLW), with no OUT\n"
    "      --at-least=N       leave out the forms seen fewer than N times in all, but for\n"
    "                         the user's own words\n";

constexpr const char* kPruneHelp =
    "Usage: qlm words prune DICT --at-least=N\n"
    "Leave out of the word memory beside the dictionary DICT (DICT.QLW) every form seen\n"
    "fewer than N times; the user's own words are kept. The memory is rewritten under\n"
    "DICT's lock; a memory that belongs to another state of DICT is not touched.\n"
    "\n"
    "      --at-least=N  the least count of a form kept (a whole number from 1)\n";

enum : int { kDictionaryOption = 'd', kAtLeastOption = 0x100, kBesideOption };

const option kNoOptions[] = {{nullptr, 0, nullptr, 0}};
const option kWritingOptions[] = {
    {"dictionary", required_argument, nullptr, kDictionaryOption},
    {"at-least", required_argument, nullptr, kAtLeastOption},
    {"beside", no_argument, nullptr, kBesideOption},
    {nullptr, 0, nullptr, 0},
};
const option kPruneOptions[] = {
    {"at-least", required_argument, nullptr, kAtLeastOption},
    {nullptr, 0, nullptr, 0},
};

// What the commands that write a memory are told.
struct WriteSettings {
    std::string dictionary;
    std::uint64_t at_least = 0;  // 0: every form kept
    bool beside = false;         // the memory goes beside the dictionary: no OUT operand
};

// Reads --dictionary and --at-least; the exit code of a usage error, or -1 to go on.
int read_write_settings(const std::string& command, const Arguments& arguments, WriteSettings& settings) {
    for (const auto& [code, value] : arguments.options) {
        if (code == kDictionaryOption) settings.dictionary = value;
        if (code == kBesideOption) settings.beside = true;
        if (code != kAtLeastOption) continue;
        std::uint64_t least = 0;
        const auto result = std::from_chars(value.data(), value.data() + value.size(), least);
        if (value.empty() || result.ec != std::errc{} || result.ptr != value.data() + value.size() || least == 0)
            return usage_error(command, "--at-least: " + in_quotes(value) + " is not a whole number from 1");
        settings.at_least = least;
    }
    return -1;
}

// The dictionary named loads: false after its error line.
bool dictionary_loads(const std::string& path) {
    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) report_error(path, loaded.error);
    return loaded.dictionary != nullptr;
}

// The memory at path, or null after its error line.
std::unique_ptr<LoadedMemory> open_memory(const std::string& path) {
    MemoryLoad load = load_word_memory(path, MemoryAccess::Map);
    if (load.status == MemoryStatus::Loaded) return std::move(load.loaded);
    if (load.status == MemoryStatus::Missing)
        report_error(path, std::strerror(ENOENT));
    else
        report_error(load.message());
    return nullptr;
}

// Reads the list into reader; false after the error line ("LIST:LINE: why" for a bad line).
bool read_word_list(const std::string& name, WordListReader& reader) {
    return read_lines_into(name, reader);
}

// The memory to write: the last operand, taken off them, or the one beside the dictionary.
std::string memory_to_write(std::vector<std::string>& operands, const WriteSettings& settings) {
    if (settings.beside) return memory_path_beside(settings.dictionary);
    std::string out = std::move(operands.back());
    operands.pop_back();
    return out;
}

// The counts, rare forms left out as told, saved as OUT for the dictionary.
bool save_counts(WordCounts& counts, const std::string& out, const WriteSettings& settings) {
    if (settings.at_least > 1) counts.leave_out_rarer_than(settings.at_least);
    const std::vector<FormEntry> entries = counts.sorted();
    return save_memory_of_entries(out, settings.dictionary, entries);
}

int run_words_list(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kNoOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kListHelp);
    if (arguments.operands.size() != 1) return usage_error(argv[0], "one word memory is listed");
    const std::unique_ptr<LoadedMemory> memory = open_memory(arguments.operands[0]);
    if (!memory) return 2;
    Output output;
    for (WordMemory::Cursor cursor = memory->memory().begin(); cursor.valid(); cursor.next()) {
        append_word_line(output.buffer(), {std::string(cursor.form()), cursor.counts()});
        output.wrote();
    }
    return finish_output(output) ? 0 : 2;
}

int run_words_import(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "d:", kWritingOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kImportHelp);
    WriteSettings settings;
    if (int code = read_write_settings(argv[0], arguments, settings); code >= 0) return code;
    if (arguments.operands.size() != (settings.beside ? 1u : 2u))
        return usage_error(argv[0], settings.beside ? "one list only, with --beside" : "a list and the memory to write are needed");
    if (settings.dictionary.empty()) return usage_error(argv[0], "no dictionary given (--dictionary=DICT)");
    if (!dictionary_loads(settings.dictionary)) return 2;
    const std::string out = memory_to_write(arguments.operands, settings);
    WordListReader reader;
    if (!read_word_list(arguments.operands[0], reader)) return 2;
    return save_counts(reader.counts(), out, settings) ? 0 : 2;
}

int run_words_merge(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "d:", kWritingOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kMergeHelp);
    WriteSettings settings;
    if (int code = read_write_settings(argv[0], arguments, settings); code >= 0) return code;
    if (arguments.operands.size() < (settings.beside ? 1u : 2u))
        return usage_error(argv[0], "the memories to merge and the one to write are needed");
    if (settings.dictionary.empty()) return usage_error(argv[0], "no dictionary given (--dictionary=DICT)");
    if (!dictionary_loads(settings.dictionary)) return 2;
    const std::string out = memory_to_write(arguments.operands, settings);
    WordCounts counts;
    for (const std::string& input : arguments.operands) {
        const std::unique_ptr<LoadedMemory> memory = open_memory(input);
        if (!memory) return 2;
        for (WordMemory::Cursor cursor = memory->memory().begin(); cursor.valid(); cursor.next())
            counts.add(cursor.form(), cursor.counts());
    }
    return save_counts(counts, out, settings) ? 0 : 2;
}

int run_words_prune(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kPruneOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kPruneHelp);
    WriteSettings settings;
    if (int code = read_write_settings(argv[0], arguments, settings); code >= 0) return code;
    if (arguments.operands.size() != 1) return usage_error(argv[0], "one dictionary is given");
    if (settings.at_least == 0) return usage_error(argv[0], "no least count given (--at-least=N)");
    const std::string& dictionary_path = arguments.operands[0];
    if (!dictionary_loads(dictionary_path)) return 2;
    const std::string memory_path = memory_path_beside(dictionary_path);
    // Read again under the lock, so that a save meanwhile is pruned, not undone.
    std::string refusal;
    const bool saved = save_memory(memory_path, dictionary_path, [&](const Dictionary& dictionary, bool) {
        MemoryLoad load = load_memory_beside(dictionary_path, dictionary, MemoryAccess::Read);
        if (load.status != MemoryStatus::Loaded) {
            refusal = load.message();
            return std::optional<std::string>();
        }
        WordCounts counts;
        for (WordMemory::Cursor cursor = load.loaded->memory().begin(); cursor.valid(); cursor.next())
            counts.add(cursor.form(), cursor.counts());
        counts.leave_out_rarer_than(settings.at_least);
        return std::optional<std::string>(encode_word_memory(counts.sorted(), dictionary_fingerprint(dictionary)));
    });
    if (!saved) return 2;
    if (!refusal.empty()) {
        report_error(refusal);
        return 2;
    }
    return 0;
}

struct WordsCommand {
    const char* name;  // as the errors and the help name it
    int (*run)(int, char**);
};

constexpr WordsCommand kWordsCommands[] = {
    {"words list", run_words_list},
    {"words import", run_words_import},
    {"words merge", run_words_merge},
    {"words prune", run_words_prune},
};

}  // namespace

int run_words(int argc, char** argv) {
    if (argc < 2) return usage_error("words", "no words command given (list, import, merge or prune)");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") return show_help(kWordsHelp);
    for (const WordsCommand& command : kWordsCommands) {
        if (first != command.name + 6) continue;
        // The command's own line names it whole: "qlm: words list: ...; see qlm words list --help".
        std::vector<char*> args{const_cast<char*>(command.name)};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        return command.run(static_cast<int>(args.size()) - 1, args.data());
    }
    return usage_error("words", "unknown words command " + in_quotes(first) + " (list, import, merge or prune)");
}

}  // namespace qlm
