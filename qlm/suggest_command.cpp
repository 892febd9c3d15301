// qlm suggest: each word given (or each line of standard input) judged alone, as a speller
// judges it, and for each that is not correct a line with the suggestions. Standard input is
// answered as it comes, line by line, so that a program may talk to qlm through a pipe.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/fd_io.h"
#include "core/text_encoding.h"
#include "core/utf8.h"
#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/output.h"
#include "qlm/suggestion_list.h"
#include "qlm/word_memory_options.h"
#include "qlm/text_decoding.h"
#include "reading/spelling.h"

namespace qlm {

namespace {

constexpr const char* kSuggestHelp =
    "Usage: qlm suggest [OPTIONS] DICT [WORD...]\n"
    "Judge each WORD (without WORDs: each line of standard input) alone, as a speller\n"
    "judges a word it is handed, and write for each that is not correct one line\n"
    "WORD: S1, S2, ... with at most 15 suggestions, likeliest first (nothing after the\n"
    "colon when there is none). A word is correct when 'qlm check' would not write it\n"
    "standing alone on a line: every run of Russian letters in it is known or gives\n"
    "verban nothing (a word with no Russian letter, a capital after its first letter);\n"
    "a word mixing Russian and Latin letters never is, and its first suggestion is the\n"
    "word with its Latin look-alikes in Russian letters, when the dictionary knows it.\n"
    "Nothing is written for a correct word. Exit status 0 when every word was correct,\n"
    "1 when one was not, 2 on error.\n"
    "With the word memory beside DICT (DICT.QLW), a word it holds is correct, a rare or\n"
    "unseen word beside a far more frequent one an edit away is not, nor is a word the\n"
    "texts write with a capital written in small letters, and the suggestions go by how\n"
    "often the texts wrote each word and how likely the slip from it is.\n"
    "\n"
    "      --encoding=NAME  the words' encoding: utf-8 (the default), cp866, cp1251, koi8-r\n";

enum : int { kEncoding = 0x100 };

// Judges words one by one and writes the line of each that is not correct.
class WordSuggester {
public:
    WordSuggester(const Dictionary& dictionary, const SpellingMemory& memory, TextEncoding encoding, Output& output)
        : dictionary_(dictionary), memory_(memory), converter_(encoding), output_(output) {}

    void take(std::string_view word) {
        cp866_.clear();
        converter_.convert(word, cp866_);
        converter_.finish(cp866_);
        if (word_is_correct(dictionary_, cp866_, memory_)) return;
        any_incorrect_ = true;
        std::string& out = output_.buffer();
        if (converter_.encoding() == TextEncoding::Utf8)
            out.append(word);
        else
            append_cp866_as_utf8(out, cp866_);
        append_suggestions(out, dictionary_, cp866_, memory_, {});
        out += '\n';
        output_.wrote();
    }
    bool any_incorrect() const { return any_incorrect_; }

private:
    const Dictionary& dictionary_;
    SpellingMemory memory_;
    TextConverter converter_;
    Output& output_;
    std::string cp866_;
    bool any_incorrect_ = false;
};

// Each line of standard input, without its line end, as it arrives; the error's number, or 0.
int suggest_for_lines(WordSuggester& suggester, Output& output) {
    std::string pending;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = read_some(STDIN_FILENO, block, sizeof block);
        if (n < 0) return errno;
        if (n == 0) break;
        pending.append(block, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            suggester.take(line);
        }
        pending.erase(0, start);
        output.flush();
    }
    if (!pending.empty()) suggester.take(pending);
    return 0;
}

}  // namespace

int run_suggest(int argc, char** argv) {
    static const option kOptions[] = {
        {"encoding", required_argument, nullptr, kEncoding},
        {nullptr, 0, nullptr, 0},
    };
    const std::vector<option> options = with_memory_options(kOptions);
    Arguments arguments;
    if (!read_arguments(argc, argv, "", options.data(), arguments)) return kUsageError;
    if (arguments.help) return show_help((std::string(kSuggestHelp) + kMemoryOptionsHelp).c_str());

    TextEncoding encoding = TextEncoding::Utf8;
    MemoryChoice choice;
    for (const auto& [option, value] : arguments.options) {
        std::string error;
        if (take_memory_option(option, value, choice, error)) {
            if (!error.empty()) return usage_error("suggest", error);
            continue;
        }
        if (option == kEncoding && !encoding_from_name(value, encoding))
            return unknown_encoding_error("suggest", value);
    }
    if (arguments.operands.empty()) return usage_error("suggest", "no dictionary given");
    const std::string& path = arguments.operands[0];

    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) {
        report_error(path, loaded.error);
        return 2;
    }
    const ChosenMemory memory = choose_memory(choice, path, *loaded.dictionary);
    if (!memory.ok) return 2;
    Output output;
    WordSuggester suggester(*loaded.dictionary, memory.spelling(), encoding, output);
    int read_error = 0;
    if (arguments.operands.size() == 1)
        read_error = suggest_for_lines(suggester, output);
    else
        for (std::size_t i = 1; i < arguments.operands.size(); ++i) suggester.take(arguments.operands[i]);
    const bool output_good = finish_output(output);
    if (read_error != 0) {
        report_error("standard input", std::strerror(read_error));
        return 2;
    }
    if (!output_good) return 2;
    return suggester.any_incorrect() ? 1 : 0;
}

}  // namespace qlm
