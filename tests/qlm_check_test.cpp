// qlm check in the process: random texts against the plain check at every chunk size and
// thread count, in CP866 and UTF-8; places and columns worked out by hand; what the
// dictionary's missing entries make unknown; and the word memory's part, in the process and
// as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/check_reference.h"
#include "qlm/check_run.h"
#include "core/dictionary.h"
#include "tests/entries.h"
#include "tests/plain_scanner.h"
#include "tests/program_runner.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "core/text_encoding.h"
#include "console/texts.h"
#include "core/utf8.h"
#include "core/word_memory_file.h"
#include "reading/memory_neighbours.h"
#include "reading/word_forms.h"

namespace qlm {
namespace {

using testing::cp;
using testing::ScratchDir;


// Lines of random bytes rich in what the word tests look at, some longer than a piece, with
// LF and CR LF line ends, zero bytes now and then, and sometimes no line end at the end.
std::string random_text(std::uint32_t seed, std::size_t lines) {
    testing::RandomText random(seed);
    static const std::size_t kSizes[] = {0, 8, 40, 120, 300, 600};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line = random.line(kSizes[random.pick(6)]);
        if (random.pick(40) == 0 && !line.empty()) line[random.pick(line.size())] = '\0';
        text += line;
        if (i + 1 < lines || random.pick(2) == 0) text += random.pick(3) == 0 ? "\r\n" : "\n";
    }
    return text;
}

// Takes out about one entry in share, at random.
void thin_out(Dictionary& dictionary, std::uint32_t seed, unsigned share) {
    std::mt19937 random(seed);
    for (auto& byte : dictionary.image)
        for (int bit = 0; bit < 8; ++bit)
            if ((byte >> bit & 1) && random() % share == 0) byte = static_cast<std::uint8_t>(byte & ~(1u << bit));
}

struct CheckRun {
    std::string out;
    CheckResult result;
};

class CheckInProcess : public ::testing::Test {
protected:
    ScratchDir scratch;

    std::string file(const std::string& name, const std::string& bytes) {
        testing::write_file(scratch / name, bytes);
        return (scratch / name).string();
    }

    CheckRun check(const Dictionary& dictionary, const CheckOptions& options) {
        const std::string path = (scratch / "output").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        CheckRun run;
        {
            Output output(fd);
            run.result = check_texts(dictionary, options, output);
        }
        ::close(fd);
        run.out = testing::read_file(path);
        return run;
    }
};

TEST_F(CheckInProcess, RandomTextsAgreeWithThePlainCheckAtEveryChunkSizeAndThreadCount) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string text = random_text(seed, 400);
        auto dictionary = testing::plain_dictionary_of(text);
        thin_out(*dictionary, seed, seed % 2 ? 30 : 3);
        const std::string cp866_path = file("text.866", text);
        const std::string utf8_text = cp866_to_utf8(text);
        const std::string utf8_path = file("text.utf8", utf8_text);
        // What the builder reads of the UTF-8 text: the same but for what the conversion
        // table changes (a no-break space becomes a space), one byte per character still.
        const std::string read_from_utf8 = testing::read_through_converter(utf8_text, TextEncoding::Utf8);
        ASSERT_EQ(read_from_utf8.size(), text.size());

        for (bool explain : {false, true}) {
            testing::ReferenceCounts cp866_counts, utf8_counts;
            const std::string cp866_expected =
                testing::reference_check(text, *dictionary, cp866_path, explain, &cp866_counts);
            const std::string utf8_expected =
                testing::reference_check(read_from_utf8, *dictionary, utf8_path, explain, &utf8_counts);
            ASSERT_GT(cp866_counts.unknown, 0u);
            ASSERT_GT(cp866_counts.known, cp866_counts.unknown / 4);
            for (std::size_t chunk_size : {std::size_t{1}, std::size_t{3}, std::size_t{100}, std::size_t{4096},
                                           kCheckChunkSize}) {
                for (std::size_t threads : {0, 4}) {
                    for (TextEncoding encoding : {TextEncoding::Cp866, TextEncoding::Utf8}) {
                        const bool utf8 = encoding == TextEncoding::Utf8;
                        const testing::ReferenceCounts& counts = utf8 ? utf8_counts : cp866_counts;
                        CheckOptions options;
                        options.encoding = encoding;
                        options.explain = explain;
                        options.files = {utf8 ? utf8_path : cp866_path};
                        options.threads = threads;
                        options.chunk_size = chunk_size;
                        const CheckRun run = check(*dictionary, options);
                        const std::string where = "seed " + std::to_string(seed) + ", chunk " +
                                                  std::to_string(chunk_size) + ", threads " + std::to_string(threads) +
                                                  (utf8 ? ", UTF-8" : ", CP866") + (explain ? ", explained" : "");
                        ASSERT_EQ(run.out, utf8 ? utf8_expected : cp866_expected) << where;
                        EXPECT_EQ(run.result.exit_code, 1) << where;
                        EXPECT_EQ(run.result.counts.words, counts.words) << where;
                        EXPECT_EQ(run.result.counts.judged, counts.judged) << where;
                        EXPECT_EQ(run.result.counts.known, counts.known) << where;
                        EXPECT_EQ(run.result.counts.unknown, counts.unknown) << where;
                    }
                }
            }
        }
    }
}

TEST_F(CheckInProcess, ManyFilesComeOutInTheirOrderAndEachStartsAfresh) {
    // The first text ends in a broken word; the second must not continue it.
    const std::string first = cp("Он при-\n");
    const std::string second = cp("шёл домой\n");
    auto empty = allocate_dictionary();
    CheckOptions options;
    options.encoding = TextEncoding::Cp866;
    options.files = {file("a", first), file("b", second), file("c", first + second)};
    for (std::size_t threads : {0, 3}) {
        options.threads = threads;
        options.chunk_size = 1;
        const CheckRun run = check(*empty, options);
        const auto& f = options.files;
        // Alone, шёл is a whole word; after при- it is the rest of that word.
        EXPECT_EQ(run.out, f[0] + ":1:1: Он\n" + f[0] + ":1:4: при\n" +
                               f[1] + ":1:1: шёл\n" + f[1] + ":1:5: домой\n" +
                               f[2] + ":1:1: Он\n" + f[2] + ":1:4: при\n" + f[2] + ":2:1: шёл\n" + f[2] + ":2:5: домой\n")
            << threads;
    }
}

// Lines and columns, counted by hand, with an empty dictionary so that every judged word is
// unknown.
TEST_F(CheckInProcess, LinesAndColumnsAsTheTextHasThem) {
    const std::string x250(250, 'x');
    struct Case {
        const char* what;
        std::string utf8;
        std::string expected;  // "LINE:COLUMN: WORD" lines
    };
    const Case cases[] = {
        {"tabs are one character", "\tслово\t\tдом", "1:2: слово\n1:9: дом\n"},
        {"a line over 254 characters is read whole", x250 + " словарь да", "1:252: словарь\n1:260: да\n"},
        {"the piece's line end counts in the 254", std::string(253, 'x') + "\nслово", "2:1: слово\n"},
        {"CR LF after 253 characters leaves an empty line behind", std::string(253, 'x') + "\r\nслово",
         "2:1: слово\n"},
        {"a hyphen at the line's end breaks the word", "а он по-\nшла домой",
         "1:1: а\n1:3: он\n2:1: шла\n2:5: домой\n"},
        {"the rest of a broken word of two letters gives nothing", "стол-\nом да", "1:1: стол\n2:4: да\n"},
        {"a space before the hyphen breaks nothing", "слово -\nдом", "1:1: слово\n2:1: дом\n"},
        {"code points, not bytes, before the word", "ёж, ёлка", "1:1: ёж\n1:5: ёлка\n"},
        {"ПРИВЕТ gives nothing and is not judged", "ПРИВЕТ Привет", "1:8: Привет\n"},
        {"a capital alone is not judged", "В лесу", "1:3: лесу\n"},
        {"ё is written as the text writes it", "ёлки-палки", "1:1: ёлки\n1:6: палки\n"},
        {"lines are counted from 1 over empty lines", "\n\n\r\n   кот", "4:4: кот\n"},
    };
    auto empty = allocate_dictionary();
    for (const Case& c : cases) {
        const std::string utf8_path = file("u", c.utf8);
        const std::string cp866_path = file("c", cp(c.utf8));
        for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp866}) {
            for (std::size_t chunk_size : {std::size_t{1}, kCheckChunkSize}) {
                CheckOptions options;
                options.encoding = encoding;
                const std::string& path = encoding == TextEncoding::Utf8 ? utf8_path : cp866_path;
                options.files = {path};
                options.chunk_size = chunk_size;
                std::string expected;
                for (std::size_t start = 0; start < c.expected.size();) {
                    const std::size_t end = c.expected.find('\n', start) + 1;
                    expected += path + ":" + c.expected.substr(start, end - start);
                    start = end;
                }
                EXPECT_EQ(check(*empty, options).out, expected) << c.what;
            }
        }
    }
}

// UTF-8 that code page 866 cannot hold as it stands: words are shown with every byte the
// text writes them with, and columns count code points.
TEST_F(CheckInProcess, WordsAreShownAsTheUtf8TextWritesThem) {
    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"decomposed й keeps its mark", "и\u0306од мои\u0306\n", "1:1: и\u0306од\n1:6: мои\u0306\n"},
        {"a soft hyphen inside a word", "при\u00ADвет дом\n", "1:1: при\u00ADвет\n1:9: дом\n"},
        {"a stress mark inside a word", "молоко\u0301 да\n", "1:1: молоко\u0301\n1:9: да\n"},
        {"quotes and dashes are delimiters", "«кот» — пёс!\n", "1:2: кот\n1:9: пёс\n"},
        {"an ellipsis is full stops", "кот… пёс\n", "1:6: пёс\n"},
        {"a no-break space parts words", "кот\u00A0пёс\n", "1:1: кот\n1:5: пёс\n"},
        {"ill-formed bytes are one character each", "\xFF\xFE кот\n", "1:4: кот\n"},
    };
    auto empty = allocate_dictionary();
    for (const auto& c : cases) {
        CheckOptions options;
        options.files = {file("u", c.text)};
        for (std::size_t chunk_size : {std::size_t{1}, kCheckChunkSize}) {
            options.chunk_size = chunk_size;
            std::string expected;
            for (std::size_t start = 0; start < c.expected.size();) {
                const std::size_t end = c.expected.find('\n', start) + 1;
                expected += options.files[0] + ":" + c.expected.substr(start, end - start);
                start = end;
            }
            EXPECT_EQ(check(*empty, options).out, expected) << c.what;
        }
    }
}

// A line of any length is judged whole: a word past the builder's 254-byte cut, or across it,
// is one word at its own column, explained by what it misses; none of a long line of known
// words is reported. "котом" misses all four of its entries in a dictionary of кот спит дома.
TEST_F(CheckInProcess, LongLinesAreJudgedWordByWordWhole) {
    auto known = [](std::size_t times) {
        std::string line;
        for (std::size_t i = 0; i < times; ++i) line += "кот спит дома ";
        return line;
    };
    const std::string kotom_missing = "  quad кото\n  quad отом\n  head кот\n  tail том\n";
    const struct {
        const char* what;
        std::string utf8;
        std::string expected;  // "LINE:COLUMN: WORD" lines, each with its explanation
    } cases[] = {
        {"a word past column 254", known(18) + "кот спит котом.", "1:262: котом\n" + kotom_missing},
        {"a word across the cut at 254", known(18) + "котом.", "1:253: котом\n" + kotom_missing},
        {"a word across the cut at 508", known(36) + "котом.", "1:505: котом\n" + kotom_missing},
        {"1,223 characters of known words", known(87) + "дома.", ""},
        {"the next line after a long one", known(40) + "\nкотом", "2:1: котом\n" + kotom_missing},
        {"a Latin o past column 254", known(18) + "д\x6Fма кот", "1:253: д\x6Fма\n  Latin letters among Russian ones\n"},
    };
    const auto dictionary = testing::plain_dictionary_of(cp("кот спит дома"));
    for (const auto& c : cases) {
        const std::string utf8_path = file("u", c.utf8);
        const std::string cp866_path = file("c", cp(c.utf8));
        for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp866})
            for (bool explain : {false, true})
                for (std::size_t chunk_size : {std::size_t{1}, kCheckChunkSize}) {
                    CheckOptions options;
                    options.encoding = encoding;
                    options.explain = explain;
                    options.chunk_size = chunk_size;
                    options.files = {encoding == TextEncoding::Utf8 ? utf8_path : cp866_path};
                    std::string expected;
                    for (std::size_t start = 0; start < c.expected.size();) {
                        const std::size_t end = c.expected.find('\n', start) + 1;
                        const std::string line = c.expected.substr(start, end - start);
                        if (!line.starts_with("  "))
                            expected += options.files[0] + ":" + line;
                        else if (explain)
                            expected += line;
                        start = end;
                    }
                    const CheckRun run = check(*dictionary, options);
                    EXPECT_EQ(run.out, expected) << c.what << (explain ? ", explained" : "");
                    EXPECT_EQ(run.result.exit_code, expected.empty() ? 0 : 1) << c.what;
                }
    }
}

TEST_F(CheckInProcess, AByteOrderMarkOpensTheTextAndIsNoCharacterOfIt) {
    auto empty = allocate_dictionary();
    CheckOptions options;
    options.files = {file("bom", "\xEF\xBB\xBFслово да\n\xEF\xBB\xBFкот\n")};
    for (std::size_t chunk_size : {std::size_t{1}, kCheckChunkSize}) {
        options.chunk_size = chunk_size;
        const std::string& f = options.files[0];
        // Only the first one is a mark; the one inside the text is a character of its line.
        EXPECT_EQ(check(*empty, options).out, f + ":1:1: слово\n" + f + ":1:7: да\n" + f + ":2:2: кот\n");
    }
}

TEST_F(CheckInProcess, ATakenOutEntryMakesExactlyTheWordsThatGiveItUnknownAndIsExplained) {
    const std::string text = cp("Пришла осень, и пришёл дождь.\nПрислали письмо: при- \nшёл приз.\nвсё прошло\n");
    auto dictionary = testing::plain_dictionary_of(text);
    const EntryBit taken = static_cast<EntryBit>(testing::entry("quad", "приш").first * 8 +
                                                 testing::entry("quad", "приш").second);
    ASSERT_TRUE(has_entry(*dictionary, taken));
    dictionary->image[taken / 8] = static_cast<std::uint8_t>(dictionary->image[taken / 8] & ~(1u << (taken % 8)));

    const std::string path = file("t", text);
    CheckOptions options;
    options.encoding = TextEncoding::Cp866;
    options.explain = true;
    options.files = {path};
    const CheckRun run = check(*dictionary, options);
    EXPECT_EQ(run.out, path + ":1:1: Пришла\n  quad приш\n" + path + ":1:17: пришёл\n  quad приш\n");
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.result.counts.unknown, 2u);

    dictionary = testing::plain_dictionary_of(text);
    EXPECT_EQ(check(*dictionary, options).out, "");
    EXPECT_EQ(check(*dictionary, options).result.exit_code, 0);
}


// The reference's lines without those of the words that the memory holds: at strictness off
// the memory makes the words it holds correct and reports nothing the dictionary knows.
void fs_remove(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string without_held_words(const std::string& reference, const WordMemory& memory) {
    std::string kept;
    for (std::size_t at = 0, end; (end = reference.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = reference.substr(at, end + 1 - at);
        const std::string word = to_cp866(line.substr(line.rfind(' ') + 1, line.size() - line.rfind(' ') - 2));
        const bool russian = std::all_of(word.begin(), word.end(), [](char c) { return is_cyrillic_letter(c); });
        // Held as the memory holds a word: ё and е alike.
        bool held = false;
        if (russian)
            for_each_form_near(MemoryForms{memory}, small_form(word), 0,
                               [&](std::string_view, const FormCounts&, unsigned) { held = true; });
        if (!russian || !held) kept += line;
    }
    return kept;
}

TEST_F(CheckInProcess, AMemoryMakesTheWordsItHoldsKnownAtEveryChunkSizeAndThreadCount) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const std::string text = random_text(seed, 400);
        auto dictionary = testing::plain_dictionary_of(text);
        thin_out(*dictionary, seed, 3);
        // Every other form of the text, never capitalised, some of them the user's own.
        WordCounts forms;
        count_forms(text.data(), text.size(), false, forms);
        WordCounts held;
        std::size_t index = 0;
        for (const FormEntry& entry : forms.sorted()) {
            if (index++ % 2 != 0) continue;
            held.add(entry.form, entry.counts.count, 0);
            if (index % 7 == 0) held.mark_own(entry.form);
        }
        const std::string file = encode_word_memory(held.sorted(), dictionary_fingerprint(*dictionary));
        WordMemory memory;
        ASSERT_EQ(memory.open({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}), MemoryFault::None);

        const std::string path = this->file("text.866", text);
        const std::string reference = testing::reference_check(text, *dictionary, path, false);
        const std::string expected = without_held_words(reference, memory);
        ASSERT_LT(expected.size(), reference.size() / 2 + reference.size() / 4) << "the memory holds too few";
        for (std::size_t chunk_size : {std::size_t{1}, std::size_t{100}, kCheckChunkSize}) {
            for (std::size_t threads : {0, 4}) {
                CheckOptions options;
                options.encoding = TextEncoding::Cp866;
                options.files = {path};
                options.threads = threads;
                options.chunk_size = chunk_size;
                options.memory = {&memory, kStrictnessOff};
                const CheckRun run = check(*dictionary, options);
                const std::string where = "seed " + std::to_string(seed) + ", chunk " + std::to_string(chunk_size) +
                                          ", threads " + std::to_string(threads);
                EXPECT_EQ(run.out, expected) << where;
                EXPECT_EQ(run.result.counts.known + run.result.counts.unknown, run.result.counts.judged) << where;
            }
        }
    }
}

// As a user runs it: the memory beside the dictionary is taken, --no-words and a memory that
// is not used leave every answer as it is without one, and a --words that cannot be used is
// an error.
TEST_F(CheckInProcess, TheMemoryBesideTheDictionaryOrNamedOrNone) {
    const auto dictionary = testing::plain_dictionary_of(cp("кот спит дома\n"));
    testing::write_file(scratch / "D.QLM", std::string(kSignature) + pack_image(*dictionary));
    testing::write_file(scratch / "T.TXT", "Кот спит, пёс лает дома.\n");
    WordCounts held;
    held.add(cp("пёс"), 40, 0);
    const std::string memory = encode_word_memory(held.sorted(), dictionary_fingerprint(*dictionary));
    auto other = testing::plain_dictionary_of(cp("кот\n"));
    const std::string stale = encode_word_memory(held.sorted(), dictionary_fingerprint(*other));
    const std::string without = "T.TXT:1:11: пёс\nT.TXT:1:15: лает\n";
    const std::string with = "T.TXT:1:15: лает\n";
    struct Case {
        std::string beside;  // D.QLW, none when empty
        std::vector<std::string> options;
        std::string out;
        std::string err;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"", {}, without, "", 1},
        {memory, {}, with, "", 1},
        {memory, {"--strictness=off"}, with, "", 1},
        {memory, {"--no-words"}, without, "", 1},
        {stale, {}, without,
         "qlm: D.QLW: the word memory belongs to another state of the dictionary and is not used\n", 1},
        {"junk", {}, without, "qlm: D.QLW: not used: " + std::string(memory_fault_text(MemoryFault::NotAMemory)) + "\n", 1},
        {"", {"--words=M.QLW"}, with, "", 1},
        {"", {"--words=NONE.QLW"}, "", "qlm: NONE.QLW: no word memory\n", 2},
        {"", {"--words=S.QLW"}, "",
         "qlm: S.QLW: the word memory belongs to another state of the dictionary and is not used\n", 2},
        {"", {"--strictness=11"}, "",
         "qlm: check: --strictness: '11' is neither off nor a number from 0 to 10; see qlm check --help\n", 2},
    };
    testing::write_file(scratch / "M.QLW", memory);
    testing::write_file(scratch / "S.QLW", stale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "beside: " + std::to_string(c.beside.size()) : c.options[0]);
        fs_remove(scratch / "D.QLW");
        if (!c.beside.empty()) testing::write_file(scratch / "D.QLW", c.beside);
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"D.QLM", "T.TXT"});
        testing::RunOptions options;
        options.cwd = scratch.path();
        const testing::RunResult result = testing::run_program(testing::program_path("qlm"), args, options);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exit_code, c.exit_code);
    }
}

}  // namespace
}  // namespace qlm
