// The builder's encoding options end to end: a text in UTF-8, Windows-1251 or KOI8-R read
// with its option gives the same standard output and the same dictionary, counts and pieces
// included, as the text converted by the table beforehand and read as CP866; UTF-8 that is
// ill-formed or decomposed; binary files in every mode; the options on the command line; the
// hint for a UTF-8 text read without -U.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/builder_run.h"
#include "core/code_pages.h"
#include "tests/entries.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "core/text_encoding.h"
#include "console/texts.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;

// Real prose with every character the table treats on its own: Ё and ё, no-break and other
// spaces, dashes and the minus, quotation marks, the ellipsis, a soft hyphen inside a word,
// hyphenated line ends with blanks behind them.
const char* const kProse[] = {
    "Осенью ёжик нашёл «большое» яблоко — и унёс его домой…",
    "Он при-  ",
    "шёл в лес, где всё было тихо; «Кто там?» — спросил он.",
    "Лес\u00A0стоял\u2003молча, а ветер\u2009дул\u202Fс севера\u3000и юга.",
    "Су\u00ADпер\u00ADмаркет „новый“ ‘старый’ ‚третий‘ 2\u22123\u20102\u2011\u2012\u2013\u2014\u2015 конец.",
    "кто-то сказал: да! Иван ИВАНОВ и МАРИЯ по-",
    "шла домой.",
};

std::string prose_utf8(const std::string& end) {
    std::string text;
    for (const char* line : kProse) text += std::string(line) + end;
    // Lines near 254 converted characters: twice as many bytes in UTF-8.
    std::string long_line;
    while (long_line.size() < 2 * 250) long_line += "Ёжик бежит ";
    text += long_line + end;
    std::string over;
    while (over.size() < 2 * 300) over += "дом ";
    text += over + "при-" + end + "шёл" + end;
    return text;
}

// A Unicode text in a single-byte code page; characters it lacks are left out.
std::string in_code_page(const std::string& utf8, const CodePageHigh& high) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (n > 1) {
            c = b & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += n;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (int byte = byte_of_unicode(high, c); byte >= 0) {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string converted(TextEncoding encoding, const std::string& text) {
    TextConverter converter(encoding);
    std::string out;
    converter.convert(text, out);
    converter.finish(out);
    return out;
}

struct EncodedTexts : ::testing::Test {
    testing::ScratchDir scratch;

    void SetUp() override {
        testing::write_file(scratch / "EMPTY.QLM", testing::dictionary_file_of({}));
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }

    struct Outcome {
        int code;
        std::string out;
        std::string dictionary;
    };

    Outcome run(std::vector<std::string> arguments, const WalkChoice& choice = {}) {
        fs::copy_file(scratch / "EMPTY.QLM", scratch / "RUN.QLM", fs::copy_options::overwrite_existing);
        MemoryTerminal terminal;
        arguments.insert(arguments.begin(), "verban");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        int code = run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice);
        return {code, terminal.output, testing::read_file(scratch / "RUN.QLM")};
    }

    // The text with its option against its conversion without one, on one thread and many.
    void expect_as_converted(TextEncoding encoding, const std::string& option, const std::string& text) {
        fs::create_directories(scratch / "IN");
        fs::create_directories(scratch / "CP");
        testing::write_file(scratch / "IN" / "TEXT.TXT", text);
        testing::write_file(scratch / "CP" / "TEXT.TXT", converted(encoding, text));
        Outcome expected = run({"CP/TEXT.TXT", "RUN", "-O"}, {true, {}, kJobCapacity});
        std::string shown = expected.out;
        for (std::size_t at; (at = shown.find("CP/TEXT.TXT")) != std::string::npos;) shown.replace(at, 2, "IN");
        for (std::size_t threads : {0, 4})
            for (std::size_t capacity : {std::size_t{600}, kJobCapacity}) {
                Outcome got = run({"IN/TEXT.TXT", "RUN", "-O", option}, {false, threads, capacity});
                EXPECT_EQ(got.out, shown) << option << ", " << threads << " threads, jobs of " << capacity;
                EXPECT_TRUE(got.dictionary == expected.dictionary) << option << ", " << threads << " threads";
            }
    }
};

TEST_F(EncodedTexts, EachEncodingReadsAsItsConversion) {
    for (const std::string end : {"\r\n", "\n"}) {
        std::string utf8 = prose_utf8(end);
        expect_as_converted(TextEncoding::Utf8, "-U", utf8);
        expect_as_converted(TextEncoding::Windows1251, "-w", in_code_page(utf8, kWindows1251High));
        expect_as_converted(TextEncoding::Koi8r, "-Koi", in_code_page(utf8, kKoi8rHigh));
    }
}

TEST_F(EncodedTexts, Utf8ThatIsIllFormedCutOrDecomposed) {
    const std::string cases[] = {
        "\xEF\xBB\xBFначало с меткой\r\nи \xEF\xBB\xBFвнутри сло\xEF\xBB\xBFва\r\n",
        "лишний \x80 байт, \xE2\x80\x41 обрыв, \xE0\x80\x80 длинная форма, \xED\xA0\x80 суррогат\r\n",
        "байты \xC0\xAF \xC1\xBF \xF5\x80 \xFF конец\r\nи обрыв в конце \xE2\x80",
        "четыре байта \xF0\x9F\x98\x80 и \xF0\x90\x8D\x88 в строке\r\n",
        "разложенные и\xCC\x86 И\xCC\x86 е\xCC\x88 Е\xCC\x88: ели\xCC\x86, е\xCC\x88лка\r\n",
        "ударе\xCC\x81ния в слова\xCC\x81х мо\xCC\x81жно убра\xCC\x81ть\r\n",
        // The last letter waits for a mark that never comes: the end of the text lets it out.
        "и в самом конце стоят ели",
    };
    for (const std::string& text : cases) expect_as_converted(TextEncoding::Utf8, "-U", std::string(40, ' ') + text);
}

TEST_F(EncodedTexts, ABinaryFileIsNoTextInEveryMode) {
    std::string binary;
    for (int i = 0; i < 4000; ++i) binary += static_cast<char>((i * 7919) % 251);
    testing::write_file(scratch / "BIN.DAT", binary);
    testing::write_file(scratch / "PROG.EXE", "MZ" + binary);
    for (const char* option : {"-S", "-U", "-W", "-K"}) {
        Outcome outcome = run({"*.*", "RUN", "-O", option});
        EXPECT_EQ(outcome.code, 0);
        std::string screened = testing::cp("  Файл: BIN.DAT - анализ...") + std::string(11, '\b');
        EXPECT_NE(outcome.out.find(screened + testing::cp("! Нетекстовый файл\n")), std::string::npos) << option;
        EXPECT_NE(outcome.out.find(testing::cp("  Файл: PROG.EXE ! Нетекстовый файл\n")), std::string::npos) << option;
    }
}

TEST_F(EncodedTexts, AConvertedTextOfFewerThan30BytesIsEmpty) {
    // 40 bytes of UTF-8, 20 characters: empty with -U, text without it.
    testing::write_file(scratch / "SHORT.TXT", "дом стоит, лес стоит\r\n");
    EXPECT_NE(run({"SHORT.TXT", "RUN", "-O", "-U"}).out.find(testing::cp("! Пустой файл")), std::string::npos);
    EXPECT_EQ(run({"SHORT.TXT", "RUN", "-O"}).out.find(testing::cp("! Пустой файл")), std::string::npos);
}

TEST(EncodingOptions, OneEncodingAtTheMostAndTheUsageNamesThem) {
    struct Case {
        std::vector<std::string> arguments;
        bool valid;
    };
    const Case cases[] = {
        {{"*.TXT", "-U"}, true}, {{"*.TXT", "-u", "-Utf8"}, true}, {{"*.TXT", "-W", "-K"}, false},
        {{"-U", "-K"}, false},   {{"*.TXT", "-U", "-w"}, false},   {{"*.TXT", "-koi8", "-S"}, true},
    };
    for (const Case& c : cases) {
        testing::RunResult result = testing::run_program(testing::program_path("verban"), c.arguments, {});
        bool refused = result.out.find(testing::cp("Ошибка в командной строке")) != std::string::npos;
        EXPECT_EQ(refused, !c.valid) << c.arguments.back();
    }
    testing::RunResult usage = testing::run_program(testing::program_path("verban"), {}, {});
    EXPECT_NE(usage.out.find(testing::cp("\t-S\t Отключить статистический анализ\n"
                                         "\t-U\t Тексты в кодировке UTF-8\n"
                                         "\t-W\t Тексты в кодировке Windows-1251\n"
                                         "\t-K\t Тексты в кодировке KOI8-R\n")),
              std::string::npos);
}

TEST(EncodingOptions, AUtf8TextReadWithoutTheOptionGetsOneHintOnStandardError) {
    testing::ScratchDir scratch;
    testing::write_file(scratch / "D.QLM", testing::dictionary_file_of({}));
    testing::write_file(scratch / "UTF.TXT", prose_utf8("\r\n"));
    testing::write_file(scratch / "CP.TXT", testing::cp(prose_utf8("\r\n")));
    testing::RunOptions options;
    options.cwd = scratch.path();
    testing::RunResult plain = testing::run_program(testing::program_path("verban"), {"*.TXT", "D", "-S", "-O"}, options);
    EXPECT_EQ(plain.err, "verban: UTF.TXT" + testing::cp(": похоже на UTF-8, попробуйте -U") + "\n");
    testing::RunResult with_option =
        testing::run_program(testing::program_path("verban"), {"UTF.TXT", "D", "-S", "-O", "-U"}, options);
    EXPECT_EQ(with_option.err, "");
    options.env["LC_ALL"] = "C.UTF-8";
    testing::RunResult in_utf8 = testing::run_program(testing::program_path("verban"), {"UTF.TXT", "D", "-S", "-O"}, options);
    EXPECT_EQ(in_utf8.err, "verban: UTF.TXT: похоже на UTF-8, попробуйте -U\n");

    // A large text is watched by the threads that read it.
    std::string large;
    while (large.size() < 3 * 512 * 1024) large += prose_utf8("\n");
    testing::write_file(scratch / "UTF.TXT", large);
    testing::RunResult large_run = testing::run_program(testing::program_path("verban"), {"UTF.TXT", "D", "-S", "-O"}, options);
    EXPECT_EQ(large_run.err, "verban: UTF.TXT: похоже на UTF-8, попробуйте -U\n");
    testing::write_file(scratch / "UTF.TXT", large + "\xC0\r\n");
    large_run = testing::run_program(testing::program_path("verban"), {"UTF.TXT", "D", "-S", "-O"}, options);
    EXPECT_EQ(large_run.err, "") << "one ill-formed byte, and it is no UTF-8";
}

}  // namespace
}  // namespace qlm
