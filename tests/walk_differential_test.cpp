// The builder's walk on many threads against the plain walk, line by line with one thread:
// the same standard output and the same dictionary, for one large file and for many small
// ones, adding and removing, on a pipe and on a screen, cut into small jobs and large, with
// the counters made by the walk or handed on in runs to be made as they are written; and an
// Escape at any line, answered yes, saves and writes what the plain walk does there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/builder_run.h"
#include "tests/entries.h"
#include "tests/expected_output.h"
#include "tests/plain_scanner.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;

// Russian text as it comes, with what the word tests look at thrown in: hyphens at line
// ends with blanks or a tab behind them, capitals, Ё, every delimiter, lines of 253 to 600
// characters, CR LF and LF and lone CR, 0x1A, zero bytes, bytes from 0xB0 up.
std::string rich_text(testing::RandomText& random, std::size_t lines) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const char* word : {"привет", "мир", "Кот", "и", "пёс", "спят", "при-", "шёл", "дом", "ЁЖ",
                                 "по-", "ёлка", "Москва", "ИВАНОВ", "да", "он", "я", "какой-то", "т.е.", "стол-"})
            list.push_back(cp(word));
        return list;
    }();
    static const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\n", "\r", "  \r\n", "\t\r\n", "\x1a\r\n"};
    std::string text;
    for (std::size_t n = 0; n < lines; ++n) {
        std::string line;
        switch (random.pick(8)) {
            case 0: line = random.line(40); break;
            case 1: {
                // Near or over a piece: 253 to 600 characters.
                std::size_t size = 253 + random.pick(348);
                while (line.size() < size) line += words[random.pick(words.size())] + " ";
                line.resize(size);
                break;
            }
            case 2: line = random.pick(4) == 0 ? std::string(1, '\0') + "\xA4\xAE\xAC" : ""; break;
            default:
                for (std::size_t w = 0, count = 1 + random.pick(9); w < count; ++w) {
                    line += words[random.pick(words.size())];
                    line += static_cast<char>(" ,.;:!?-()\"'\t"[random.pick(13)]);
                }
        }
        text += line + ends[random.pick(ends.size())];
    }
    return text;
}

struct Walks : ::testing::Test {
    testing::ScratchDir scratch;
    std::vector<std::string> dictionaries;

    void SetUp() override {
        testing::write_file(scratch / "EMPTY.QLM", testing::dictionary_file_of({}));
        testing::write_file(scratch / "BASE.QLM", testing::dictionary_file_of({cp("Кот и пёс спят."), cp("дом стоит")}));
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }

    struct Outcome {
        std::string out;
        std::string dictionary;
        int polls = 0;
    };

    // One run in this process, on a copy of BASE.QLM, with the arguments after the pattern.
    Outcome run(const std::string& pattern, std::vector<std::string> options, const WalkChoice& choice,
                bool screen, const std::deque<int>& keys = {}, bool takes_made = false) {
        fs::copy_file(scratch / "BASE.QLM", scratch / "RUN.QLM", fs::copy_options::overwrite_existing);
        MemoryTerminal terminal;
        terminal.screen = screen;
        terminal.takes_made = takes_made;
        terminal.input_keys = keys;
        std::vector<std::string> arguments = {"verban", pattern, "RUN"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        EXPECT_EQ(run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice), 0);
        return {terminal.output, testing::read_file(scratch / "RUN.QLM"), terminal.polls};
    }

    void expect_same_as_plain(const std::string& pattern, const std::deque<int>& keys = {}) {
        const std::vector<std::vector<std::string>> option_sets = {{"-O"}, {"-O", "-E"}, {"-O", "-S"}};
        for (const auto& options : option_sets) {
            Outcome plain = run(pattern, options, {true, {}, kJobCapacity}, false, keys);
            for (std::size_t threads : {0, 1, 3, 8}) {
                for (std::size_t capacity : {std::size_t{600}, std::size_t{5000}, kJobCapacity}) {
                    // The counters made here, and handed on in runs to be made as they are written.
                    for (bool made : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << options.back() << ", " << threads << " threads, jobs of "
                                                        << capacity << (made ? ", counters made as written" : ""));
                        WalkChoice choice{false, threads, capacity};
                        Outcome fast = run(pattern, options, choice, false, keys, made);
                        EXPECT_EQ(fast.out, plain.out);
                        EXPECT_TRUE(fast.dictionary == plain.dictionary);
                        EXPECT_EQ(fast.polls, plain.polls) << "Escape is polled once a line";
                    }
                }
            }
        }
    }
};

// What a screen shows apart from the line counters, which either walk may thin out.
std::string without_counters(const std::string& out) {
    const std::string head(texts::kLineCounter.view());
    std::string kept;
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, head.size(), head) == 0) {
            std::size_t j = i + head.size();
            while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
            if (j < out.size() && out[j] == ' ') {
                i = j + 1;
                continue;
            }
        }
        kept += out[i++];
    }
    return kept;
}

TEST_F(Walks, OneLargeFileGivesWhatThePlainWalkGives) {
    testing::RandomText random(1);
    testing::write_file(scratch / "BIG.TXT", rich_text(random, 4000));
    expect_same_as_plain("BIG.TXT");
}

TEST_F(Walks, ManyFilesKeepTheirDialogueInOrder) {
    testing::RandomText random(2);
    for (int i = 0; i < 40; ++i) {
        std::string name = "T" + std::to_string(100 + i) + ".TXT";
        testing::write_file(scratch / name, rich_text(random, random.pick(60)));
    }
    // Not Russian-looking (asked about), too small, a program, a backup that is skipped.
    testing::write_file(scratch / "T105.TXT", std::string(200, 'a') + " words in latin\r\n" + cp("дом да\r\n"));
    testing::write_file(scratch / "T117.TXT", std::string(300, 'b') + " more latin\r\n");
    testing::write_file(scratch / "T120.TXT", "short");
    testing::write_file(scratch / "T121.TXT", "MZ" + std::string(100, '\x90'));
    testing::write_file(scratch / "T122.BAK", cp("дом стоит\r\n") + std::string(40, ' '));
    expect_same_as_plain("*.*", {'y', 'n'});
    expect_same_as_plain("*.*", {'n', 'y'});
}

TEST_F(Walks, OnAScreenOnlyTheThinnedCountersDiffer) {
    testing::RandomText random(3);
    testing::write_file(scratch / "BIG.TXT", rich_text(random, 3000));
    testing::write_file(scratch / "SMALL.TXT", rich_text(random, 5));
    Outcome plain = run("*.TXT", {"-O"}, {true, {}, kJobCapacity}, true);
    Outcome fast = run("*.TXT", {"-O"}, {false, 4, 2000}, true);
    EXPECT_EQ(without_counters(fast.out), without_counters(plain.out));
    EXPECT_TRUE(fast.dictionary == plain.dictionary);
    // The last line's counter always stands before each file's total.
    const std::string total(texts::kLineTotal.view());
    for (std::size_t at = fast.out.find(total); at != std::string::npos; at = fast.out.find(total, at + 1)) {
        std::size_t end = fast.out.find('\n', at);
        std::string count = fast.out.substr(at + total.size(), end - at - total.size());
        std::string counter = std::string(texts::kLineCounter.view()) + count + " ";
        EXPECT_EQ(fast.out.compare(at - counter.size(), counter.size(), counter), 0) << count;
    }
}

// The terminal of a run that ends the process: what it was given is kept in OUT.LOG as the
// run gives the terminal back.
struct RecordingTerminal final : MemoryTerminal {
    void restore() override {
        MemoryTerminal::restore();
        testing::write_file(fs::current_path() / "OUT.LOG", output);
    }
};

// Runs with Escape at the given poll and the keys (yes unless given) for answers; ends the
// process.
[[noreturn]] void abort_run(int escape_at_poll, const WalkChoice& choice, std::deque<int> keys = {'y'},
                            bool takes_made = false) {
    RecordingTerminal terminal;
    terminal.escape_at_poll = escape_at_poll;
    terminal.input_keys = std::move(keys);
    terminal.takes_made = takes_made;
    std::vector<std::string> arguments = {"verban", "*.TXT", "RUN", "-O", "-S"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    // A run that returns was not aborted.
    std::exit(run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice) == 0 ? 3 : 4);
}

// An abort at any line saves every line before it and nothing of it or after it.
TEST_F(Walks, AYesToTheAbortQuestionSavesWhatThePlainWalkSaves) {
    testing::RandomText random(4);
    testing::write_file(scratch / "A.TXT", rich_text(random, 1500));
    testing::write_file(scratch / "B.TXT", rich_text(random, 700));
    // Small files share a job: an abort in one of them keeps the ones before it in that job.
    // Their lines are random letters, so that each gives what no other line gives.
    for (int i = 0; i < 12; ++i) {
        std::string text;
        for (int line = 0; line < 4; ++line) text += random.line(60) + "\r\n";
        testing::write_file(scratch / ("S" + std::to_string(10 + i) + ".TXT"), text);
    }
    const int all_polls = run("*.TXT", {"-O", "-S"}, {true, {}, kJobCapacity}, false).polls;
    // The dictionary saved and what the run wrote, to the question and after it.
    auto saved = [&](int escape_at_poll, const WalkChoice& choice, bool takes_made = false) {
        fs::copy_file(scratch / "BASE.QLM", scratch / "RUN.QLM", fs::copy_options::overwrite_existing);
        EXPECT_EXIT(abort_run(escape_at_poll, choice, {'y'}, takes_made), ::testing::ExitedWithCode(0), "");
        return testing::read_file(scratch / "RUN.QLM") + testing::read_file(scratch / "OUT.LOG");
    };
    for (int poll : {all_polls / 9, all_polls / 3, all_polls / 2 + 7, all_polls - 30, all_polls - 17, all_polls - 3}) {
        std::string plain = saved(poll, {true, {}, kJobCapacity});
        EXPECT_TRUE(saved(poll, {false, 4, 700}) == plain) << "Escape at poll " << poll;
        EXPECT_TRUE(saved(poll, {false, 4, 700}, true) == plain) << "Escape at poll " << poll << ", counters made as written";
        EXPECT_TRUE(saved(poll, {false, 0, 700}) == plain) << "Escape at poll " << poll;
    }
}

// Escape in the lines that a question about the next file writes before it asks, from
// counts made ahead of their scans (and of a job still being filled): the abort saves what
// the plain walk saves there too. Whichever question comes first is answered no, the next
// ones yes; a run whose Escape met the other question ends as usual, saving the same.
TEST_F(Walks, AnAbortBeforeAQuestionSavesWhatThePlainWalkSaves) {
    testing::RandomText random(5);
    for (int i = 0; i < 16; ++i) testing::write_file(scratch / ("S" + std::to_string(10 + i) + ".TXT"), rich_text(random, 4));
    for (const char* foreign : {"S14.TXT", "S19.TXT", "S23.TXT"})
        testing::write_file(scratch / foreign, testing::kEnglish);
    const std::deque<int> keys = {'n', 'y', 'y', 'y', 'y'};
    const int all_polls = run("*.TXT", {"-O", "-S"}, {true, {}, kJobCapacity}, false, keys).polls;
    auto ended_by_abort_or_as_usual = [](int status) {
        return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
    };
    auto saved = [&](int escape_at_poll, const WalkChoice& choice) {
        fs::copy_file(scratch / "BASE.QLM", scratch / "RUN.QLM", fs::copy_options::overwrite_existing);
        EXPECT_EXIT(abort_run(escape_at_poll, choice, keys), ended_by_abort_or_as_usual, "");
        return testing::read_file(scratch / "RUN.QLM");
    };
    for (int poll = 1; poll <= all_polls; poll += 3) {
        std::string plain = saved(poll, {true, {}, kJobCapacity});
        EXPECT_TRUE(saved(poll, {false, 4, 700}) == plain) << "Escape at poll " << poll;
        EXPECT_TRUE(saved(poll, {false, 4, kJobCapacity}) == plain) << "Escape at poll " << poll;
    }
}

}  // namespace
}  // namespace qlm
