// The word memory that verban keeps beside its dictionary, held to a plain count of the same
// texts (count_forms over each file's whole text as the builder reads it, summed): on every
// walk, thread count and job size, for long lines whose words straddle the cuts between jobs,
// in UTF-8, with -E, across an abort; a matching memory updated, a stale or unreadable one
// left alone with its line; and the dictionary and the output the same with and without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "builder/builder_run.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "core/text_encoding.h"
#include "core/utf8.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "reading/chunked_forms.h"
#include "reading/form_tally.h"
#include "reading/word_forms.h"
#include "tests/entries.h"
#include "tests/plain_scanner.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;

// Words with what the memory's rule looks at: capitals after a sentence's end and inside one,
// ё, hyphens that break a word at a line's end (blanks behind them), words mixing Latin
// letters, runs longer than a form may be, zero bytes, CR, digits and every opener.
std::string rich_text(testing::RandomText& random, std::size_t lines) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const char* word : {"привет", "мир", "Кот", "и", "пёс", "спят", "при-", "шёл", "дом", "ЁЖ", "по-",
                                 "ёлка", "Москва", "ИВАНОВ", "да", "сoбака", "Пётр", "т.е.", "стол-", "\"Ура\"",
                                 "(скобка)", "*Жирный*", "12", "Zебра", "ночь.", "Ёлки!", "так-то"})
            list.push_back(cp(word));
        list.push_back(std::string(70, '\xA0'));
        return list;
    }();
    static const std::vector<std::string> ends = {"\r\n", "\r\n", "\n", "  \r\n", "-\r\n", "- \n", "\r", "\x1a\r\n"};
    static const std::string gaps = " , .;:!?-()\"'\t\0*#>";
    std::string text;
    for (std::size_t n = 0; n < lines; ++n) {
        std::string line;
        // Lines of any bytes, long lines and zero bytes in the larger texts alone: a small
        // one of them may not be text.
        switch (lines > 20 ? random.pick(9) : 9) {
            case 0: line = random.line(40); break;
            case 1: case 2: {
                // Long lines, Markdown paragraphs: cut into pieces, and between jobs.
                const std::size_t size = 200 + random.pick(random.pick(6) == 0 ? 3000 : 700);
                while (line.size() < size) {
                    line += words[random.pick(words.size())];
                    line += random.pick(5) == 0 ? gaps[random.pick(gaps.size())] : ' ';
                }
                line.resize(size);
                break;
            }
            case 3: line = random.pick(3) == 0 ? std::string(1, '\0') + cp("Дом") : ""; break;
            default:
                for (std::size_t w = 0, count = 1 + random.pick(9); w < count; ++w) {
                    line += words[random.pick(lines > 20 ? words.size() : words.size() - 1)];
                    line += random.pick(2) == 0 ? ' ' : gaps[random.pick(gaps.size())];
                }
        }
        text += line + ends[random.pick(lines > 20 ? ends.size() : ends.size() - 2)];
    }
    return text;
}

// The slow reference: each text converted whole, counted whole, the counts summed.
std::vector<FormEntry> plain_count(const std::vector<std::string>& texts, TextEncoding encoding = TextEncoding::Cp866) {
    WordCounts counts;
    for (const std::string& raw : texts) {
        std::string text;
        if (encoding == TextEncoding::Cp866) {
            text = raw;
        } else {
            TextConverter converter(encoding);
            converter.convert(raw, text);
            converter.finish(text);
        }
        count_forms(text.data(), text.size(), false, counts);
    }
    return counts.sorted();
}

std::vector<FormEntry> sum(const std::vector<FormEntry>& a, const std::vector<FormEntry>& b) {
    WordCounts counts;
    for (const auto& list : {a, b})
        for (const FormEntry& entry : list) counts.add(entry.form, entry.counts);
    return counts.sorted();
}

// The first form where two memories differ, to show beside a failure.
std::string first_difference(const std::vector<FormEntry>& got, const std::vector<FormEntry>& wanted) {
    auto show = [](const std::vector<FormEntry>& list, std::size_t i) {
        if (i >= list.size()) return std::string("(none)");
        const FormEntry& e = list[i];
        return cp866_to_utf8(e.form) + " " + std::to_string(e.counts.count) + "/" + std::to_string(e.counts.capitalised) +
               (e.counts.own ? " own" : "");
    };
    std::size_t i = 0;
    while (i < got.size() && i < wanted.size() && got[i] == wanted[i]) ++i;
    if (i == got.size() && i == wanted.size()) return "the same";
    return "at " + std::to_string(i) + " of " + std::to_string(got.size()) + "/" + std::to_string(wanted.size()) +
           ": " + show(got, i) + " against " + show(wanted, i);
}

// The builder's quick count is the plain one: on rich texts and on bytes of any kind (Latin
// letters beside Russian ones, runs over sixteen letters, broken words), each read as going
// on from a broken word and not.
TEST(FormTally, CountsWhatThePlainCountCounts) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        testing::RandomText random(seed);
        std::string text = seed % 2 == 0 ? rich_text(random, 5 + seed * 7) : random.line(400 + seed * 50);
        if (seed % 4 == 1) text += cp(" Пётр-  \r\nЁжики привыкшие-к-переименовыванию Zебра.ПЁС");
        for (const bool continued : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (continued ? ", continued" : ""));
            WordCounts plain, quick;
            EXPECT_EQ(count_forms(text.data(), text.size(), continued, plain),
                      tally_forms(text.data(), text.size(), continued, quick));
            EXPECT_EQ(first_difference(quick.sorted(), plain.sorted()), "the same");
        }
    }
}

struct VerbanMemory : ::testing::Test {
    testing::ScratchDir scratch;

    void SetUp() override {
        testing::write_file(scratch / "EMPTY.QLM", testing::dictionary_file_of({}));
        testing::write_file(scratch / "BASE.QLM", testing::dictionary_file_of({cp("Кот и пёс спят.")}));
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }

    struct Outcome {
        std::string out;
        std::string dictionary;
        int polls = 0;
    };

    // One run in this process: verban PATTERN DICTIONARY OPTIONS...
    Outcome run(const std::string& pattern, const std::string& dictionary, std::vector<std::string> options,
                const WalkChoice& choice = {}, std::deque<std::string> lines = {}) {
        MemoryTerminal terminal;
        terminal.input_lines = std::move(lines);
        std::vector<std::string> arguments = {"verban", pattern, dictionary};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        EXPECT_EQ(run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice), 0);
        return {terminal.output, testing::read_file(scratch / (dictionary + ".QLM")), terminal.polls};
    }

    void fresh(const std::string& name, const std::string& from = "BASE") {
        fs::copy_file(scratch / (from + ".QLM"), scratch / (name + ".QLM"), fs::copy_options::overwrite_existing);
        fs::remove(scratch / (name + ".QLW"));
    }

    std::vector<FormEntry> memory(const std::string& name) {
        MemoryLoad load = load_word_memory((scratch / (name + ".QLW")).string(), MemoryAccess::Read);
        EXPECT_EQ(load.status, MemoryStatus::Loaded) << name << ": " << load.message();
        return load.loaded ? load.loaded->memory().entries() : std::vector<FormEntry>{};
    }

    // The plain count holds the texts that verban reads: the random ones it passes over (as
    // not text, or not Russian) are taken away.
    void drop_texts_passed_over(const std::string& folder, std::vector<std::string>& texts, const std::string& option) {
        fresh("READ");
        const std::string out = run(folder + "/*.TXT", "READ", {"-O", option}).out;
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string name = folder + "/T" + std::to_string(10 + i) + ".TXT";
            const std::size_t at = out.find(name);
            const std::size_t end = out.find('\n', at);
            if (out.substr(at, end - at).find("! ") == std::string::npos) {
                kept.push_back(texts[i]);
                continue;
            }
            fs::remove(scratch / name);
        }
        ASSERT_GE(kept.size(), 3u);
        texts = std::move(kept);
    }

    std::vector<std::string> write_texts(const std::string& folder, std::uint32_t seed,
                                         TextEncoding encoding = TextEncoding::Cp866) {
        fs::create_directories(scratch / folder);
        testing::RandomText random(seed);
        std::vector<std::string> texts;
        // One large text (streamed in stretches by the larger jobs too), and small ones that
        // share jobs.
        std::vector<std::size_t> sizes = {3500, 8, 40, 9, 120, 7, 60};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Long enough to be read, and Russian enough not to be asked about.
            std::string text = cp("Начало текста, в котором слова: ") + rich_text(random, sizes[i]);
            if (encoding == TextEncoding::Utf8) text = cp866_to_utf8(text);
            testing::write_file(scratch / folder / ("T" + std::to_string(10 + i) + ".TXT"), text);
            texts.push_back(text);
        }
        drop_texts_passed_over(folder, texts, encoding == TextEncoding::Utf8 ? "-U" : "-S");
        return texts;
    }
};

const std::vector<WalkChoice> kWalks = [] {
    std::vector<WalkChoice> walks = {{true, {}, kJobCapacity}};
    for (std::size_t threads : {0, 1, 3, 8})
        for (std::size_t capacity : {std::size_t{600}, std::size_t{5000}, kJobCapacity})
            walks.push_back({false, threads, capacity});
    return walks;
}();

std::string describe(const WalkChoice& walk) {
    if (walk.plain) return "the plain walk";
    return std::to_string(*walk.threads) + " threads, jobs of " + std::to_string(walk.job_capacity);
}

TEST_F(VerbanMemory, TheMemoryKeptIsAPlainCountOnEveryWalk) {
    struct Case {
        const char* folder;
        TextEncoding encoding;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"CP", TextEncoding::Cp866, {}}, Case{"UT", TextEncoding::Utf8, {"-U"}}}) {
        const std::vector<std::string> texts = write_texts(c.folder, 11, c.encoding);
        const std::vector<FormEntry> expected = plain_count(texts, c.encoding);
        ASSERT_GT(expected.size(), 40u);
        const std::string pattern = std::string(c.folder) + "/*.TXT";
        std::vector<std::string> without = {"-O"};
        without.insert(without.end(), c.options.begin(), c.options.end());
        std::vector<std::string> with = without;
        with.push_back("-M");
        fresh("PLAIN");
        const Outcome plain = run(pattern, "PLAIN", without);
        EXPECT_FALSE(fs::exists(scratch / "PLAIN.QLW")) << "no memory unless asked for";
        for (const WalkChoice& walk : kWalks) {
            if (walk.plain && c.encoding != TextEncoding::Cp866) continue;
            SCOPED_TRACE(describe(walk) + ", " + c.folder);
            fresh("RUN");
            const Outcome kept = run(pattern, "RUN", with, walk);
            EXPECT_EQ(first_difference(memory("RUN"), expected), "the same");
            EXPECT_TRUE(kept.dictionary == plain.dictionary) << "the dictionary is the same with a memory";
            EXPECT_EQ(kept.out, plain.out) << "-M says nothing";
        }
    }
}

TEST_F(VerbanMemory, ExcludeTakesTheTextsFormsOutExceptTheUsersOwn) {
    const std::vector<std::string> kept = write_texts("A", 21);
    const std::vector<std::string> taken = write_texts("B", 22);
    fresh("BOTH");
    run("A/*.TXT", "BOTH", {"-O", "-M"});
    run("B/*.TXT", "BOTH", {"-O"});
    const std::vector<FormEntry> both = sum(plain_count(kept), plain_count(taken));
    ASSERT_EQ(first_difference(memory("BOTH"), both), "the same");
    // Two of the forms of B the user's own: one that A has too, one that only B has.
    WordCounts of_a;
    for (const FormEntry& entry : plain_count(kept)) of_a.add(entry.form, entry.counts);
    std::vector<std::string> own;
    for (const FormEntry& entry : plain_count(taken)) {
        const bool in_a = of_a.find(entry.form) != nullptr;
        if (own.size() == (in_a ? 0u : 1u)) own.push_back(entry.form);
    }
    ASSERT_EQ(own.size(), 2u);
    std::vector<FormEntry> marked = both;
    for (FormEntry& entry : marked)
        if (std::find(own.begin(), own.end(), entry.form) != own.end()) entry.counts.own = true;
    MemoryLoad load = load_word_memory((scratch / "BOTH.QLW").string(), MemoryAccess::Read);
    const std::string with_own = encode_word_memory(marked, load.loaded->memory().fingerprint());
    WordCounts taken_forms;
    for (const FormEntry& entry : plain_count(taken)) taken_forms.add(entry.form, entry.counts);
    std::vector<FormEntry> expected;
    for (const FormEntry& entry : marked)
        if (entry.counts.own || taken_forms.find(entry.form) == nullptr) expected.push_back(entry);
    for (const WalkChoice& walk : {kWalks[0], WalkChoice{false, 3, 600}, WalkChoice{false, 8, kJobCapacity}}) {
        SCOPED_TRACE(describe(walk));
        fresh("RUN", "BOTH");
        testing::write_file(scratch / "RUN.QLW", with_own);
        run("B/*.TXT", "RUN", {"-O", "-E"}, walk);
        EXPECT_EQ(first_difference(memory("RUN"), expected), "the same");
    }
}

// The terminal of a run that ends the process: what it was given is kept in OUT.LOG.
struct RecordingTerminal final : MemoryTerminal {
    void restore() override {
        MemoryTerminal::restore();
        testing::write_file(fs::current_path() / "OUT.LOG", output);
    }
};

[[noreturn]] void abort_run(int escape_at_poll, const WalkChoice& choice, const std::vector<std::string>& options) {
    RecordingTerminal terminal;
    terminal.escape_at_poll = escape_at_poll;
    terminal.input_keys = {'y'};
    std::vector<std::string> arguments = {"verban", "AB/*.TXT", "RUN", "-O", "-S"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    std::exit(run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice) == 0 ? 3 : 4);
}

// The texts as far as the dictionary holds them when Escape is found at a poll: one poll a
// piece (a line, or 254 bytes of a longer one), every piece before it recorded.
std::vector<std::string> recorded_before_poll(const std::vector<std::string>& texts, int poll) {
    std::vector<std::string> recorded;
    int pieces = poll - 1;
    for (const std::string& text : texts) {
        std::size_t at = 0;
        while (at < text.size() && pieces > 0) {
            const std::size_t feed = text.find('\n', at);
            const std::size_t line_end = feed == std::string::npos ? text.size() : feed + 1;
            at = std::min(line_end, at + kPieceLength);
            --pieces;
        }
        recorded.push_back(text.substr(0, at));
        if (pieces == 0) break;
    }
    return recorded;
}

TEST_F(VerbanMemory, AnAbortSavesTheCountsOfWhatTheDictionaryRecorded) {
    fs::create_directories(scratch / "AB");
    testing::RandomText random(31);
    std::vector<std::string> texts;
    for (std::size_t lines : {1200, 5, 9, 700}) {
        // Russian through and through, so that no file is asked about.
        std::string text;
        for (std::size_t n = 0; n < lines; ++n) {
            std::string line;
            for (std::size_t w = 0, count = 1 + random.pick(random.pick(8) == 0 ? 90 : 9); w < count; ++w)
                line += cp(std::vector<const char*>{"Кот", "пёс,", "спят.", "Москва", "и", "при-", "дом"}[random.pick(7)]) + " ";
            text += line + "\r\n";
        }
        testing::write_file(scratch / "AB" / ("F" + std::to_string(10 + texts.size()) + ".TXT"), text);
        texts.push_back(text);
    }
    fresh("START");
    run("AB/F10.TXT", "START", {"-O", "-M"});
    const std::vector<FormEntry> start = memory("START");
    // Escape is polled while the dictionary loads too, before the lines' polls.
    fresh("RUN", "START");
    std::size_t pieces = 0;
    for (const std::string& text : texts) pieces += count_pieces(text.data(), text.size());
    const int load_polls = run("AB/*.TXT", "RUN", {"-O", "-S"}).polls - static_cast<int>(pieces);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-E"}}) {
        for (int poll : {2, 300, 1100, 1203, 1500, 1900}) {
            const std::vector<FormEntry> recorded = plain_count(recorded_before_poll(texts, poll));
            std::vector<FormEntry> expected;
            if (options.empty()) {
                expected = sum(start, recorded);
            } else {
                WordCounts forms;
                for (const FormEntry& entry : recorded) forms.add(entry.form, entry.counts);
                for (const FormEntry& entry : start)
                    if (forms.find(entry.form) == nullptr) expected.push_back(entry);
            }
            for (const WalkChoice& walk : {kWalks[0], WalkChoice{false, 4, 700}, WalkChoice{false, 0, 700},
                                           WalkChoice{false, 4, kJobCapacity}}) {
                SCOPED_TRACE("Escape at poll " + std::to_string(poll) + ", " + describe(walk) +
                             (options.empty() ? "" : ", -E"));
                fresh("RUN", "START");
                fs::copy_file(scratch / "START.QLW", scratch / "RUN.QLW");
                EXPECT_EXIT(abort_run(load_polls + poll, walk, options), ::testing::ExitedWithCode(0), "");
                EXPECT_EQ(first_difference(memory("RUN"), expected), "the same");
            }
        }
    }
}

TEST_F(VerbanMemory, AMatchingMemoryIsUpdatedAStaleOneLeftAlone) {
    const std::vector<std::string> first = write_texts("A", 41);
    const std::vector<std::string> second = write_texts("B", 42);
    const std::vector<FormEntry> both = sum(plain_count(first), plain_count(second));
    fresh("ONE");
    run("A/*.TXT", "ONE", {"-O", "-M"});
    const std::string one_memory = testing::read_file(scratch / "ONE.QLW");

    // Updated beside the output dictionary, under its name: the input's memory as it was.
    run("B/*.TXT", "ONE", {}, {}, {"two"});
    EXPECT_EQ(first_difference(memory("TWO"), both), "the same");
    EXPECT_EQ(testing::read_file(scratch / "ONE.QLW"), one_memory);
    // Updated in place.
    run("B/*.TXT", "ONE", {"-O"});
    EXPECT_EQ(first_difference(memory("ONE"), both), "the same");

    fresh("NONE");
    const Outcome without = run("B/*.TXT", "NONE", {"-O"});
    struct Case {
        const char* name;
        std::string memory;
        std::string_view line;
    };
    const std::string stale = encode_word_memory(plain_count(first), 12345);
    for (const Case& c : {Case{"stale", stale, texts::kStaleMemory.view()},
                          Case{"unreadable", one_memory.substr(0, one_memory.size() / 2), texts::kUnreadableMemory.view()}}) {
        SCOPED_TRACE(c.name);
        fresh("OLD");
        testing::write_file(scratch / "OLD.QLW", c.memory);
        const Outcome left = run("B/*.TXT", "OLD", {"-O"});
        EXPECT_EQ(testing::read_file(scratch / "OLD.QLW"), c.memory) << "left alone";
        EXPECT_TRUE(left.dictionary == without.dictionary);
        const std::string line = " ! " + std::string(c.line) + ": \"";
        const std::size_t at = left.out.find(line);
        ASSERT_NE(at, std::string::npos) << left.out;
        EXPECT_EQ(left.out.substr(left.out.find('\n', at) - 9, 10), "/OLD.QLW\"\n");
        EXPECT_EQ(left.out.substr(0, at) + left.out.substr(left.out.find('\n', at) + 1), without.out)
            << "one line more, and nothing else";
        // With -M a memory is started in its place.
        fresh("OLD");
        testing::write_file(scratch / "OLD.QLW", c.memory);
        run("B/*.TXT", "OLD", {"-O", "-M"});
        EXPECT_EQ(first_difference(memory("OLD"), plain_count(second)), "the same");
    }
}

// A terminal whose question for the output name finds the dictionary replaced meanwhile, as
// another program's save would leave it.
struct ReplacingTerminal final : MemoryTerminal {
    std::function<void()> replace;
    bool read_line(std::string& line) override {
        if (replace) std::exchange(replace, nullptr)();
        return MemoryTerminal::read_line(line);
    }
};

// Another program saves the dictionary while the run reads its texts: the run's additions are
// made again on the dictionary as it now is, and its memory on the memory that belongs to
// that one, or none is written where none does.
TEST_F(VerbanMemory, ADictionaryChangedMeanwhileHasItsOwnMemoryUpdated) {
    const std::vector<std::string> first = write_texts("A", 51);
    const std::vector<std::string> second = write_texts("B", 52);
    const std::vector<std::string> other = write_texts("C", 53);
    fresh("OTHER");
    run("C/*.TXT", "OTHER", {"-O", "-M"});
    for (const bool other_has_memory : {true, false}) {
        SCOPED_TRACE(other_has_memory ? "the other's memory beside it" : "no memory that matches");
        fresh("ONE");
        run("A/*.TXT", "ONE", {"-O", "-M"});
        const std::string one_memory = testing::read_file(scratch / "ONE.QLW");
        ReplacingTerminal terminal;
        terminal.input_lines = {"one"};
        terminal.replace = [&] {
            fs::copy_file(scratch / "OTHER.QLM", scratch / "NEW.QLM", fs::copy_options::overwrite_existing);
            fs::rename(scratch / "NEW.QLM", scratch / "ONE.QLM");
            if (other_has_memory) fs::copy_file(scratch / "OTHER.QLW", scratch / "ONE.QLW", fs::copy_options::overwrite_existing);
        };
        std::vector<std::string> arguments = {"verban", "B/*.TXT", "ONE"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        EXPECT_EQ(run_builder(static_cast<int>(argv.size()), argv.data(), terminal), 0);
        if (other_has_memory)
            EXPECT_EQ(first_difference(memory("ONE"), sum(plain_count(other), plain_count(second))), "the same");
        else
            EXPECT_EQ(testing::read_file(scratch / "ONE.QLW"), one_memory) << "left as it was";
    }
}

}  // namespace
}  // namespace qlm
