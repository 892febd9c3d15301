// qlm suggest and qlm check --suggest: the lines they write against the spelling library's
// own answers, in the process at every chunk size and thread count and through the built
// program (arguments and standard input, encodings, exit codes, one error line); words typed
// with Latin look-alikes, and a long line's words, through both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/dictionary_file.h"
#include "core/utf8.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "qlm/check_run.h"
#include "qlm/dictionary_io.h"
#include "reading/form_index.h"
#include "reading/spelling.h"
#include "tests/check_reference.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::RunResult;

const char* kText = "Привет, корова! Молоко и дорога.\nСказал кот: красно-белый дом.\n";

// The line `qlm suggest` writes for a word that is not correct, from the library itself.
std::string suggest_line(const Dictionary& dictionary, const std::string& shown, const std::string& cp866_word) {
    std::string line = shown + ":";
    const char* separator = " ";
    for (const std::string& s : suggest_words(dictionary, cp866_word)) {
        line += separator + cp866_to_utf8(s);
        separator = ", ";
    }
    return line + "\n";
}

class QlmSuggest : public ::testing::Test {
protected:
    void SetUp() override {
        put("text.866", cp(kText));
        put("TEXT.QLM", read_file(fs::path(testing::bin_dir()) / "EMPTY.QLM"));
        testing::RunOptions options;
        options.cwd = scratch.path();
        const RunResult verban =
            testing::run_program(testing::program_path("verban"), {"text.866", "TEXT.QLM", "-O", "-S"}, options);
        ASSERT_EQ(verban.exit_code, 0) << verban.out;
        LoadedDictionary loaded = load_dictionary_at((scratch / "TEXT.QLM").string());
        ASSERT_TRUE(loaded.dictionary) << loaded.error;
        dictionary = std::move(loaded.dictionary);
    }

    RunResult qlm(const std::vector<std::string>& args, const std::string& input = "") {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.input = input;
        options.timeout_ms = 60'000;
        RunResult result = testing::run_program(testing::program_path("qlm"), args, options);
        EXPECT_FALSE(result.timed_out);
        return result;
    }
    void put(const std::string& name, const std::string& bytes) { testing::write_file(scratch / name, bytes); }
    static std::string read_file(const fs::path& path) { return testing::read_file(path); }
    std::string line_for(const std::string& utf8_word) { return suggest_line(*dictionary, utf8_word, cp(utf8_word)); }

    testing::ScratchDir scratch;
    std::unique_ptr<Dictionary> dictionary;
};

TEST_F(QlmSuggest, WritesALineForEachWordThatIsNotCorrect) {
    ASSERT_FALSE(word_is_correct(*dictionary, cp("Превет")));
    ASSERT_FALSE(suggest_words(*dictionary, cp("Превет")).empty());
    const struct {
        std::vector<std::string> words;
        std::string input;  // with no words: standard input
        std::string out;
        int exit_code;
    } cases[] = {
        {{"привет", "Корова", "красно-белый", "ПРЕВЕТ", "hello", "сказал-"}, "", "", 0},
        {{"Превет"}, "", line_for("Превет"), 1},
        {{"привет", "малако", "кот", "сказл"}, "", line_for("малако") + line_for("сказл"), 1},
        {{"красно-белай"}, "", line_for("красно-белай"), 1},
        // A word with nothing near it: nothing after the colon.
        {{"ъъъъъъъъ"}, "", "ъъъъъъъъ:\n", 1},
        // One a line from standard input: CR LF, an empty line, no line end at the end.
        {{}, "привет\r\nПревет\n\nмалако", line_for("Превет") + line_for("малако"), 1},
        {{}, "привет\nкот\n", "", 0},
        {{}, "", "", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"suggest", "TEXT.QLM"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult result = qlm(args, c.input);
        EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.words) << c.input;
        EXPECT_EQ(result.exit_code, c.exit_code) << ::testing::PrintToString(c.words) << c.input;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(QlmSuggest, ReadsTheWordsInTheEncodingGivenAndWritesUtf8) {
    const std::string expected = line_for("Превет");
    EXPECT_EQ(qlm({"suggest", "--encoding=cp866", "TEXT.QLM"}, cp("Превет\nпривет\n")).out, expected);
    EXPECT_EQ(qlm({"suggest", "--encoding=cp866", "TEXT.QLM", cp("Превет")}).out, expected);
    // A stress mark and a soft hyphen are no letters of the word.
    EXPECT_EQ(qlm({"suggest", "TEXT.QLM", "моло\xCC\x81ко", "мо\xC2\xADлоко"}).exit_code, 0);
}

TEST_F(QlmSuggest, EveryKindOfBadInputGetsOneErrorLineAndExitTwo) {
    put("SHORT", std::string(kSignature) + "\xFF\xFE");
    put("t.txt", "кот\n");
    const std::string see = "; see qlm suggest --help\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "qlm: suggest: no dictionary given" + see},
        {{"--encoding=latin1", "TEXT.QLM"}, "qlm: suggest: unknown encoding \"latin1\" (utf-8, cp866, cp1251 or koi8-r)" + see},
        {{"--bogus", "TEXT.QLM"}, "qlm: suggest: unknown option \"--bogus\"" + see},
        {{"NONE", "кот"}, "qlm: NONE: No such file or directory\n"},
        {{"t.txt", "кот"}, "qlm: t.txt: not a dictionary file\n"},
        {{"SHORT", "кот"}, "qlm: SHORT: the dictionary image ends early\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"suggest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = qlm(args, "малако\n");
        EXPECT_EQ(result.exit_code, 2) << c.error;
        EXPECT_EQ(result.out, "") << c.error;
        EXPECT_EQ(result.err, c.error);
    }
    const RunResult help = qlm({"suggest", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: qlm suggest [OPTIONS] DICT [WORD...]\n", 0), 0u);
    EXPECT_NE(qlm({"--help"}).out.find("\n  suggest DICT [WORD...] "), std::string::npos);
}

// check --suggest: the suggestions after each unknown word's line, never after the lines
// of --explain, and nothing else changed.
TEST_F(QlmSuggest, CheckAddsTheSuggestionsToEachWordsLine) {
    put("t.txt", "Превет, малако!\nкорова и сказл\n");
    const RunResult plain = qlm({"check", "TEXT.QLM", "t.txt"});
    const RunResult with = qlm({"check", "--suggest", "TEXT.QLM", "t.txt"});
    EXPECT_EQ(with.exit_code, 1);
    EXPECT_EQ(with.out, "t.txt:1:1: " + line_for("Превет") + "t.txt:1:9: " + line_for("малако") + "t.txt:2:10: " +
                            line_for("сказл"));
    EXPECT_EQ(plain.out, "t.txt:1:1: Превет\nt.txt:1:9: малако\nt.txt:2:10: сказл\n");
    const RunResult explained = qlm({"check", "--suggest", "--explain", "TEXT.QLM", "t.txt"});
    const RunResult explained_plain = qlm({"check", "--explain", "TEXT.QLM", "t.txt"});
    std::istringstream with_lines(explained.out), plain_lines(explained_plain.out);
    for (std::string a, b; std::getline(plain_lines, b);) {
        ASSERT_TRUE(std::getline(with_lines, a));
        if (b.rfind("  ", 0) == 0)
            EXPECT_EQ(a, b);
        else
            EXPECT_EQ(a.rfind(b + ":", 0), 0u) << a;
    }
}

TEST_F(QlmSuggest, CheckAgreesWithThePlainCheckAtEveryChunkSizeAndThreadCount) {
    testing::RandomText random(5);
    std::string text;
    const char* words[] = {"Превет", "малако", "корова", "сказл", "дорга", "красно-белай", "кот", "домм"};
    for (int i = 0; i < 60; ++i) {
        text += random.line(30);
        for (int k = 0; k < 3; ++k) text += " " + cp(words[random.pick(std::size(words))]);
        text += "\n";
    }
    put("text.txt", text);
    for (bool explain : {false, true}) {
        const std::string path = (scratch / "text.txt").string();
        const std::string expected = testing::reference_check(text, *dictionary, path, explain, nullptr, true);
        ASSERT_NE(expected.find(": Привет"), std::string::npos);
        for (std::size_t chunk_size : {std::size_t{1}, std::size_t{100}, kCheckChunkSize})
            for (std::size_t threads : {0, 3}) {
                CheckOptions options;
                options.encoding = TextEncoding::Cp866;
                options.explain = explain;
                options.suggest = true;
                options.files = {path};
                options.threads = threads;
                options.chunk_size = chunk_size;
                Output output(Output::kInMemory);
                const CheckResult result = check_texts(*dictionary, options, output);
                EXPECT_EQ(result.exit_code, 1);
                EXPECT_EQ(output.buffer(), expected) << "chunks of " << chunk_size << ", " << threads << " threads";
            }
    }
}

// Each Latin look-alike, small and capital, in a word the dictionary knows in Russian
// letters: not correct, and that word first. A word it does not know even so, or with a
// Latin letter like no Russian one, gets no such suggestion; Latin letters alone are correct.
TEST(LatinLookalikes, AreNotCorrectAndPutIntoRussianFirstByQlmSuggestAndQlmCheck) {
    testing::ScratchDir scratch;
    const std::string known = "вода нос мир там кот аня если она река сок хлеб утро молоко привет тишина";
    ASSERT_EQ(save_dictionary_at((scratch / "D.QLM").string(), *testing::plain_dictionary_of(cp(known))), "");
    const struct {
        std::string typed;
        std::string first;  // the first suggestion; "": none in Russian letters
        std::string never = {};  // a word not suggested
    } cases[] = {
        {"вод\x61", "вода"},  {"\x63ок", "сок"},     {"\x65сли", "если"},     {"м\x6Fлоко", "молоко"},
        {"\x70ека", "река"},  {"\x78леб", "хлеб"},   {"\x79тро", "утро"},     {"\x6Bот", "кот"},
        {"\x41ня", "Аня"},    {"\x42ода", "Вода"},   {"\x43ок", "Сок"},       {"\x45сли", "Если"},
        {"\x48ос", "Нос"},    {"\x4Bот", "Кот"},     {"\x4Dир", "Мир"},       {"\x4Fна", "Она"},
        {"\x50ека", "Река"},  {"\x54ам", "Там"},     {"\x58леб", "Хлеб"},     {"\x59тро", "Утро"},
        {"пр\x69вет", "", "привет"},       // i looks like no Russian letter
        {"с\x6F" "бака", "", "собака"},    // the dictionary does not know собака
        {"т\x69\x73шина", "", "тишина"},
    };
    std::string words, text;
    for (const auto& c : cases) {
        words += c.typed + "\n";
        text += "тишина " + c.typed + " hello\n";
    }
    testing::write_file(scratch / "text.txt", text);
    testing::RunOptions options;
    options.cwd = scratch.path();
    options.input = words;
    const RunResult suggest = testing::run_program(testing::program_path("qlm"), {"suggest", "D.QLM"}, options);
    EXPECT_EQ(suggest.exit_code, 1) << suggest.err;
    options.input.clear();
    const RunResult check =
        testing::run_program(testing::program_path("qlm"), {"check", "--suggest", "D.QLM", "text.txt"}, options);
    EXPECT_EQ(check.exit_code, 1) << check.err;
    auto lines_of = [](const std::string& out) {
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        return lines;
    };
    const std::vector<std::string> suggested = lines_of(suggest.out), checked = lines_of(check.out);
    ASSERT_EQ(suggested.size(), std::size(cases)) << suggest.out;
    ASSERT_EQ(checked.size(), std::size(cases)) << check.out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string& line = suggested[i];
        ASSERT_TRUE(line.starts_with(c.typed + ":")) << line;
        EXPECT_EQ(checked[i], "text.txt:" + std::to_string(i + 1) + ":8: " + line) << c.typed;
        const std::string list = line.substr(c.typed.size() + 1);
        if (!c.first.empty()) {
            EXPECT_TRUE(list.starts_with(" " + c.first + ",") || list == " " + c.first) << line;
        }
        if (!c.never.empty()) {
            EXPECT_EQ((list + ",").find(" " + c.never + ","), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace qlm

namespace qlm {
namespace {

// The memory TEXT.QLW beside the fixture's dictionary, of the forms given (UTF-8, with their
// counts and capitalised counts), belonging to it or, with a fingerprint given, to another.
std::string memory_bytes(const Dictionary& dictionary, const std::vector<std::tuple<std::string, int, int>>& forms,
                         std::optional<std::uint64_t> fingerprint = std::nullopt) {
    WordCounts counts;
    for (const auto& [form, count, capitalised] : forms) counts.add(cp(form), count, capitalised);
    return encode_word_memory(counts.sorted(), fingerprint.value_or(dictionary_fingerprint(dictionary)));
}

TEST_F(QlmSuggest, TheMemoryBesideTheDictionaryJudgesAndOrdersAsTheLibraryDoes) {
    const std::string bytes = memory_bytes(*dictionary, {{"молоко", 50, 0}, {"корова", 40, 0}, {"кот", 10, 9},
                                                         {"дорога", 30, 0}, {"мороз", 3, 0}});
    put("TEXT.QLW", bytes);
    WordMemory memory;
    ASSERT_EQ(memory.open({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), MemoryFault::None);
    const FormIndex index(memory);
    auto line_with_memory = [&](const std::string& word, double strictness) {
        std::string line = word + ":";
        const char* separator = " ";
        for (const std::string& s : suggest_words(*dictionary, cp(word), {&memory, strictness, &index})) {
            line += separator + cp866_to_utf8(s);
            separator = ", ";
        }
        return line + "\n";
    };
    const std::vector<std::string> words = {"кот", "малако", "корова", "мороз", "Карова"};

    // The texts write кот with a capital: reported, Кот first; мороз, known to the memory
    // alone, is correct.
    const RunResult with = qlm({"suggest", "TEXT.QLM", "кот", "малако", "корова", "мороз", "Карова"});
    EXPECT_EQ(with.exit_code, 1) << with.err;
    EXPECT_EQ(with.err, "");
    EXPECT_EQ(with.out, line_with_memory("кот", kDefaultStrictness) + line_with_memory("малако", kDefaultStrictness) +
                            line_with_memory("Карова", kDefaultStrictness));
    EXPECT_EQ(with.out.rfind("кот: Кот", 0), 0u) << with.out;
    EXPECT_NE(with.out.find("малако: молоко"), std::string::npos) << with.out;
    EXPECT_NE(with.out.find("Карова: Корова"), std::string::npos) << with.out;
    // From standard input alike.
    EXPECT_EQ(qlm({"suggest", "TEXT.QLM"}, "кот\nмалако\nкорова\nмороз\nКарова\n").out, with.out);

    // Without the memory: today's answers; off: the memory makes no report of its own.
    const RunResult without = qlm({"suggest", "--no-words", "TEXT.QLM", "кот", "малако", "корова", "мороз", "Карова"});
    EXPECT_EQ(without.out, line_for("малако") + line_for("мороз") + line_for("Карова"));
    const RunResult off = qlm({"suggest", "--strictness=off", "TEXT.QLM", "кот", "малако", "корова", "мороз"});
    EXPECT_EQ(off.out, line_with_memory("малако", kStrictnessOff));

    // A memory named that belongs to another dictionary is an error; one beside that does
    // is said in one line and left unused.
    put("OTHER.QLW", memory_bytes(*dictionary, {{"мороз", 3, 0}}, 12345));
    const RunResult stale = qlm({"suggest", "--words=OTHER.QLW", "TEXT.QLM", "мороз"});
    EXPECT_EQ(stale.exit_code, 2);
    EXPECT_EQ(stale.out, "");
    EXPECT_EQ(std::count(stale.err.begin(), stale.err.end(), '\n'), 1) << stale.err;
    put("TEXT.QLW", memory_bytes(*dictionary, {{"мороз", 3, 0}}, 12345));
    const RunResult beside = qlm({"suggest", "TEXT.QLM", "мороз"});
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_EQ(beside.out, line_for("мороз"));
    EXPECT_EQ(std::count(beside.err.begin(), beside.err.end(), '\n'), 1) << beside.err;

    const RunResult bad = qlm({"suggest", "--strictness=11", "TEXT.QLM", "кот"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    const RunResult help = qlm({"suggest", "--help"});
    EXPECT_NE(help.out.find("--strictness="), std::string::npos);
    EXPECT_NE(help.out.find("--no-words"), std::string::npos);
}

}  // namespace
}  // namespace qlm
