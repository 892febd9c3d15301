// The line scanner: the worked examples, the word tests at their edges, the line reader's
// pieces and line ends, and the stream the line loop writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/entries.h"
#include "builder/line_loop.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "console/texts.h"

#include "tests/counted_allocations.h"

namespace qlm {
namespace {

using testing::entries_of;
using testing::entry;
using testing::Entry;

struct Example {
    std::vector<const char*> lines;
    std::vector<std::pair<const char*, const char*>> recorded;
};

std::set<Entry> scan_lines(const std::vector<std::string>& lines, bool exclude = false,
                           Dictionary* into = nullptr) {
    auto own = allocate_dictionary();
    Dictionary* dictionary = into ? into : own.get();
    RecordState state{dictionary, exclude};
    std::string previous;
    for (const std::string& line : lines) {
        scan_line(state, line.c_str(), previous.c_str());
        previous = line;
    }
    return entries_of(*dictionary);
}

std::set<Entry> scan_utf8(const std::vector<const char*>& lines) {
    std::vector<std::string> converted;
    for (const char* line : lines) converted.push_back(to_cp866(line));
    return scan_lines(converted);
}

TEST(Scanner, WorkedExamples) {
    const Example examples[] = {
        {{"Кот и пёс спят."},
         {{"whole", "Кот"}, {"single", "и"}, {"whole", "пёс"}, {"quad", "спят"}, {"head", "спя"}, {"tail", "пят"}}},
        {{"В лесу я был, а он нет."},
         {{"quad", "лесу"}, {"head", "лес"}, {"tail", "есу"}, {"single", "я"}, {"whole", "был"},
          {"single", "а"}, {"pair", "он"}}},
        {{"т.е. см. стр. 5"}, {}},
        {{"Иван ИВАНОВ и МАРИЯ"}, {{"quad", "Иван"}, {"head", "Ива"}, {"tail", "ван"}, {"single", "и"}}},
        {{"какой-то сказал: да!"},
         {{"quad", "како"}, {"head", "как"}, {"quad", "акой"}, {"pair", "то"}, {"quad", "сказ"},
          {"head", "ска"}, {"quad", "каза"}, {"quad", "азал"}, {"tail", "зал"}, {"pair", "да"}}},
        {{"кто-то"}, {{"whole", "кто"}, {"pair", "то"}}},
        {{"Он при-", "шёл домой"},
         {{"pair", "Он"}, {"head", "при"}, {"tail", "шёл"}, {"quad", "домо"}, {"head", "дом"},
          {"quad", "омой"}, {"tail", "мой"}}},
        {{"она по-", "шла"}, {{"whole", "она"}, {"tail", "шла"}}},
        {{"стол-", "ом"}, {{"quad", "стол"}, {"head", "сто"}}},
        {{"слово -", "дом"},
         {{"quad", "слов"}, {"head", "сло"}, {"quad", "лово"}, {"tail", "ово"}, {"whole", "дом"}}},
        {{"(дом) [дом] дом1 дом"}, {{"whole", "дом"}}},
        {{"\tи о а,"}, {{"single", "о"}}},
    };
    for (const Example& example : examples) {
        std::set<Entry> expected;
        for (const auto& [kind, letters] : example.recorded) expected.insert(entry(kind, letters));
        EXPECT_EQ(scan_utf8(example.lines), expected)
            << example.lines.front() << "\n got " << testing::describe(scan_utf8(example.lines))
            << "\n want " << testing::describe(expected);
    }
}

TEST(Scanner, HyphenAndContinuationEdges) {
    struct Case {
        std::vector<const char*> lines;
        std::vector<std::pair<const char*, const char*>> recorded;
    };
    const Case cases[] = {
        // Spaces after the hyphen still break the word; the rest continues it.
        {{"при-   ", "шёл"}, {{"head", "при"}, {"tail", "шёл"}}},
        // A tab after the hyphen makes it an ordinary delimiter: "при" is a whole word.
        {{"при-\t", "шёл"}, {{"whole", "при"}, {"whole", "шёл"}}},
        // A one-letter rest is still a one-letter word; a first-line hyphen breaks nothing.
        {{"стол-", "а б"}, {{"quad", "стол"}, {"head", "сто"}, {"single", "а"}, {"single", "б"}}},
        {{"-", "дом"}, {{"whole", "дом"}}},
        // Ё alone is a small letter; a capital alone is no one-letter word.
        {{"Ё В ё"}, {{"single", "е"}}},
        // A longer rest gives its own tail, never a head.
        {{"пере-", "писывал"},
         {{"quad", "пере"}, {"head", "пер"}, {"quad", "писы"}, {"quad", "исыв"}, {"quad", "сыва"},
          {"quad", "ывал"}, {"tail", "вал"}}},
    };
    for (const Case& c : cases) {
        std::set<Entry> expected;
        for (const auto& [kind, letters] : c.recorded) expected.insert(entry(kind, letters));
        EXPECT_EQ(scan_utf8(c.lines), expected) << c.lines.front() << " / " << c.lines.back()
                                                << "\n got " << testing::describe(scan_utf8(c.lines));
    }
}

TEST(Scanner, NothingBehindTheTerminatorCounts) {
    // A longer line left in the buffer before must not lend its letters to a shorter one.
    std::string buffer = to_cp866("домовой");
    auto dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    buffer[2] = '\0';  // "до" and stale "овой" behind it
    scan_line(state, buffer.c_str(), "");
    EXPECT_EQ(entries_of(*dictionary), (std::set<Entry>{entry("pair", "до")}));
    // A zero byte inside a line ends it for the scanner.
    std::string with_zero = to_cp866("кот") + std::string(1, '\0') + to_cp866("пёс");
    EXPECT_EQ(scan_lines({with_zero}), (std::set<Entry>{entry("whole", "кот")}));
}

TEST(Scanner, ExcludeModeRemovesWhatTheSameTextAdded) {
    auto dictionary = allocate_dictionary();
    std::vector<std::string> text{to_cp866("Кот и пёс спят.")};
    scan_lines({to_cp866("дом")}, false, dictionary.get());
    scan_lines(text, false, dictionary.get());
    EXPECT_EQ(scan_lines(text, true, dictionary.get()), (std::set<Entry>{entry("whole", "дом")}));
}

TEST(LineTests, BlanksAndContinuation) {
    EXPECT_EQ(skip_blanks(" \t x"), 3u);
    EXPECT_EQ(skip_blanks("  "), 2u);
    EXPECT_EQ(last_non_blank("ab\t  "), 2);
    EXPECT_EQ(last_non_blank("   "), kNoPosition);
    EXPECT_EQ(last_non_blank(""), kNoPosition);
    EXPECT_TRUE(no_capital_after_first(to_cp866("Дом").c_str(), 3));
    EXPECT_FALSE(no_capital_after_first(to_cp866("дОм").c_str(), 3));
    EXPECT_TRUE(no_capital_after_first(to_cp866("дЁм").c_str(), 3));
    const std::pair<const char*, bool> previous[] = {
        {"при-", true}, {"при-   ", true}, {"при-\t", false}, {"при -", false},
        {"-", false}, {"", false}, {"   ", false}, {"при-1", false}, {"1-", false},
    };
    for (const auto& [line, continued] : previous)
        EXPECT_EQ(line_continued(to_cp866(line).c_str()), continued) << line;
    EXPECT_TRUE(is_word_delimiter(0));
    for (char c : std::string(";:,!)? \t\"'(.-_\\/`~")) EXPECT_TRUE(is_word_delimiter(c)) << c;
    for (char c : std::string("[]{}<>*#$%&+=@^|0a\x1A")) EXPECT_FALSE(is_word_delimiter(c)) << c;
    EXPECT_FALSE(is_word_delimiter(0xB0));
    EXPECT_TRUE(is_punctuation_mark(';'));
    EXPECT_FALSE(is_punctuation_mark('.'));
}

std::FILE* memory_file(const std::string& bytes) {
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

std::vector<std::string> read_all_lines(const std::string& bytes) {
    std::FILE* file = memory_file(bytes);
    std::vector<std::string> lines;
    char buffer[kLineBufferSize];
    std::memset(buffer, 'x', sizeof buffer);
    while (read_text_line(file, buffer)) {
        lines.emplace_back(buffer, std::strlen(buffer));
        EXPECT_LT(std::strlen(buffer), kLineBufferSize);
    }
    std::fclose(file);
    return lines;
}

TEST(ReadTextLine, PiecesAndLineEnds) {
    const std::string a253(253, 'a'), a254(254, 'a'), a255(255, 'a');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one\r\ntwo\nthree", {"one", "two", "three"}},
        {"", {}},
        {"\n\n", {"", ""}},
        {"x\r\r\n", {"x"}},
        // 253 characters and CR: the piece is full, the LF comes alone.
        {a253 + "\r\n" + "b", {a253, "", "b"}},
        {a253 + "\n" + "b", {a253, "b"}},
        {a254 + "\r\n", {a254, ""}},
        {a254 + "\n", {a254, ""}},
        {a255 + "\n", {a254, "a"}},
        {std::string(600, 'z'), {std::string(254, 'z'), std::string(254, 'z'), std::string(92, 'z')}},
        // A zero byte is stored; the scanner treats it as the end of the line.
        {std::string("ab\0cd\n", 6), {"ab"}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all_lines(c.bytes), c.lines) << c.bytes.size();
}

struct LineLoop : ::testing::Test {
    MemoryTerminal terminal;
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    char buffers[2][kLineBufferSize]{};
    BuilderRun run;

    void SetUp() override {
        console_setup(terminal, nullptr);
        terminal.output.clear();
        run.dictionary = dictionary.get();
        run.current_line = buffers[0];
        run.previous_line = buffers[1];
    }

    void scan_text(const std::string& bytes) {
        run.text_file = memory_file(bytes);
        ASSERT_TRUE(read_text_line(run.text_file, run.current_line));
        run.previous_line[0] = '\0';
        run.line_number = 1;
        scan_file_lines(run);
        std::fclose(run.text_file);
    }
};

TEST_F(LineLoop, CountsEveryLineThenTheTotal) {
    scan_text(to_cp866("кот\r\nпёс\r\n\r\n"));
    EXPECT_EQ(terminal.output, to_cp866("\rСтрока 1 \rСтрока 2 \rСтрока 3 \rВсего строк:\t3\n"));
    EXPECT_EQ(terminal.polls, 3);
}

TEST_F(LineLoop, EscapeDeclinedGoesOnWithTheSameLine) {
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {'n'};
    scan_text(to_cp866("кот\nпёс"));
    EXPECT_EQ(terminal.output, to_cp866("\rСтрока 1  - прервать (Y/N) ?") + std::string(19, '\b') +
                                   to_cp866("\rСтрока 2 \rВсего строк:\t2\n"));
    EXPECT_EQ(entries_of(*dictionary), (std::set<Entry>{entry("whole", "кот"), entry("whole", "пёс")}));
}

// A file stream that counts what is read from it and refuses to seek.
struct CountingSource {
    std::string bytes;
    std::size_t position = 0;
    long seeks = 0;
};

TEST_F(LineLoop, LargeTextInOnePassWithoutAllocation) {
    std::string line = to_cp866("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n");
    CountingSource source;
    while (source.bytes.size() < 4 * 1024 * 1024) source.bytes += line;
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto* s = static_cast<CountingSource*>(cookie);
        std::size_t n = std::min(size, s->bytes.size() - s->position);
        std::memcpy(buffer, s->bytes.data() + s->position, n);
        s->position += n;
        return static_cast<ssize_t>(n);
    };
    io.seek = [](void* cookie, off64_t*, int) -> int {
        ++static_cast<CountingSource*>(cookie)->seeks;
        return -1;
    };
    run.text_file = fopencookie(&source, "r", io);
    ASSERT_TRUE(read_text_line(run.text_file, run.current_line));
    run.previous_line[0] = '\0';
    run.line_number = 1;
    terminal.output.reserve(16 * 1024 * 1024);
    long before = allocations.load();
    scan_file_lines(run);
    long made = allocations.load() - before;
    std::fclose(run.text_file);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(source.position, source.bytes.size());
    EXPECT_EQ(source.seeks, 0);
    EXPECT_EQ(run.line_number - 1, static_cast<long long>(source.bytes.size() / line.size()));
}

}  // namespace
}  // namespace qlm
