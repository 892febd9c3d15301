// list, import, diff and stats: the commands that look at whole dictionaries.
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/entry_lines.h"
#include "qlm/listing.h"
#include "qlm/memory_report.h"
#include "qlm/line_files.h"
#include "qlm/output.h"
#include "core/statistics.h"
#include "console/terminal.h"

namespace qlm {

namespace {

constexpr const char* kListHelp =
    "Usage: qlm list DICT\n"
    "Write every entry of the dictionary DICT, one a line, in image order: the quads\n"
    "('quad' and four letters), the three-letter words ('word'), the heads ('head') and\n"
    "tails ('tail') of longer words, the two-letter and the one-letter words ('word').\n";

constexpr const char* kImportHelp =
    "Usage: qlm import [LISTING] -o DICT\n"
    "Build the dictionary DICT from the lines of LISTING (standard input when it is absent\n"
    "or '-'), as 'qlm list' writes them, in any order. Blank lines and lines that begin\n"
    "with '#' are left out; letters may be in either case, and ё counts as е. DICT is\n"
    "written through a temporary file, and not at all when a line is bad.\n"
    "\n"
    "  -o, --output=DICT  the dictionary to write\n";

constexpr const char* kDiffHelp =
    "Usage: qlm diff A B\n"
    "Compare two dictionaries in image order: an entry of A that B lacks is written as\n"
    "'- ' and its line, an entry of B that A lacks as '+ ' and its line. Exit status 0\n"
    "when both hold the same entries, 1 when they differ, 2 on error.\n";

constexpr const char* kStatsHelp =
    "Usage: qlm stats [--json] DICT\n"
    "Count the entries of the dictionary DICT: quad, word3 (three-letter words), head,\n"
    "tail, word2, word1, their total, and how full the image is (fill, in per cent, as\n"
    "verban reports it). Where a word memory lies beside DICT (DICT.QLW), also its path\n"
    "('memory'), its forms, their occurrences in all, the user's own words among them\n"
    "('own') and the file's size ('memory_bytes'); or, for a memory that is not used, why.\n"
    "\n"
    "      --json  write one JSON object with the same names (the memory's as an object)\n";

const option kNoOptions[] = {{nullptr, 0, nullptr, 0}};

// The dictionary at path, or null after its error line.
std::unique_ptr<Dictionary> load_or_report(const std::string& path) {
    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) report_error(path, loaded.error);
    return std::move(loaded.dictionary);
}

// Reads the listing into the dictionary; false after the error line.
bool read_listing_file(const std::string& name, Dictionary& dictionary) {
    ListingParser parser(dictionary);
    return read_lines_into(name, parser);
}

// One operand, the dictionary; the exit code of a usage error, or -1 to go on.
int one_dictionary(const char* command, const Arguments& arguments) {
    if (arguments.operands.empty()) return usage_error(command, "no dictionary given");
    if (arguments.operands.size() > 1) return usage_error(command, "one dictionary only");
    return -1;
}

}  // namespace

int run_list(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kNoOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kListHelp);
    if (int code = one_dictionary("list", arguments); code >= 0) return code;
    auto dictionary = load_or_report(arguments.operands[0]);
    if (!dictionary) return 2;
    Output output;
    write_listing(*dictionary, output);
    return finish_output(output) ? 0 : 2;
}

int run_import(int argc, char** argv) {
    static const option kOptions[] = {{"output", required_argument, nullptr, 'o'}, {nullptr, 0, nullptr, 0}};
    Arguments arguments;
    if (!read_arguments(argc, argv, "o:", kOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kImportHelp);
    std::string target;
    for (const auto& [option, value] : arguments.options) target = value;
    if (target.empty()) return usage_error("import", "no output dictionary given (-o DICT)");
    if (arguments.operands.size() > 1) return usage_error("import", "one listing only");
    const std::string listing = arguments.operands.empty() ? "-" : arguments.operands[0];

    auto dictionary = allocate_dictionary();
    if (!dictionary) {
        report_error(std::strerror(ENOMEM));
        return 2;
    }
    if (!read_listing_file(listing, *dictionary)) return 2;
    remove_cleanup_file_on_signals();
    const std::string error = save_dictionary_at(target, *dictionary);
    if (!error.empty()) {
        report_error(target, error);
        return 2;
    }
    return 0;
}

int run_diff(int argc, char** argv) {
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kNoOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kDiffHelp);
    if (arguments.operands.size() != 2) return usage_error("diff", "two dictionaries are compared");
    auto first = load_or_report(arguments.operands[0]);
    auto second = load_or_report(arguments.operands[1]);
    if (!first || !second) return 2;

    Output output;
    bool differ = false;
    for (std::size_t offset = 0; offset < kDictionarySize; offset += 4) {
        const LetterSet a = read_letter_set(*first, offset);
        const LetterSet b = read_letter_set(*second, offset);
        for (LetterSet change = a ^ b; change != 0; change &= change - 1) {
            const int letter = std::countr_zero(change);
            std::string& out = output.buffer();
            out += (a >> letter & 1) ? "- " : "+ ";
            append_entry_line(out, static_cast<EntryBit>(offset * 8 + letter));
            out += '\n';
            output.wrote();
            differ = true;
        }
    }
    if (!finish_output(output)) return 2;
    return differ ? 1 : 0;
}

int run_stats(int argc, char** argv) {
    static const option kOptions[] = {{"json", no_argument, nullptr, 'j'}, {nullptr, 0, nullptr, 0}};
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kStatsHelp);
    if (int code = one_dictionary("stats", arguments); code >= 0) return code;
    const bool json = !arguments.options.empty();
    auto dictionary = load_or_report(arguments.operands[0]);
    if (!dictionary) return 2;

    auto bits = [&](std::size_t offset, std::size_t size) {
        return count_set_bits(dictionary->image + offset, size);
    };
    const std::pair<const char*, std::uint32_t> figures[] = {
        {"quad", bits(kQuadTableOffset, kTripleTableOffset - kQuadTableOffset)},
        {"word3", bits(kTripleTableOffset + WholeWord * kTripleTableSize, kTripleTableSize)},
        {"head", bits(kTripleTableOffset + WordHead * kTripleTableSize, kTripleTableSize)},
        {"tail", bits(kTripleTableOffset + WordTail * kTripleTableSize, kTripleTableSize)},
        {"word2", bits(kPairTableOffset, kSingleSetOffset - kPairTableOffset)},
        {"word1", bits(kSingleSetOffset, kDictionarySize - kSingleSetOffset)},
        {"total", bits(0, kDictionarySize)},
    };
    const std::string fill = format_fill_figure(fill_figure(figures[6].second));
    std::string text;
    for (const auto& [name, count] : figures) {
        if (json)
            text += std::string(text.empty() ? "{" : ", ") + "\"" + name + "\": " + std::to_string(count);
        else
            text += std::string(name) + " " + std::to_string(count) + "\n";
    }
    const MemoryLoad memory = load_memory_beside(arguments.operands[0], *dictionary, MemoryAccess::Map);
    text += json ? ", \"fill\": " + fill + memory_stats_json(memory) + "}\n"
                 : "fill " + fill + "%\n" + memory_stats_lines(memory);
    Output output;
    output.write(text);
    return finish_output(output) ? 0 : 2;
}

}  // namespace qlm
