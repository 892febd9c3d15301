// qlm check judges only the prose of a Markdown, LaTeX or HTML text: by --markup, else by the
// file's extension, standard input as plain text unless told; the words reported, and their
// lines and columns in characters, counted on the text itself. An unknown markup is a usage
// error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/markup_texts.h"
#include "tests/program_runner.h"
#include "tests/word_dictionaries.h"

namespace qlm {
namespace {

using testing::MarkupText;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;

// What qlm check writes for the text's reported words, from the file named name.
std::string expected_lines(const MarkupText& text, const std::string& name) {
    std::string out;
    for (const testing::ReportedWord& reported : text.reported) {
        const std::size_t at = testing::offset_of_word(text.text, reported);
        std::size_t line = 1, line_start = 0;
        for (std::size_t i = 0; i < at; ++i)
            if (text.text[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        std::size_t column = 1;  // characters before the word, plus one
        for (std::size_t i = line_start; i < at; ++i)
            if ((static_cast<unsigned char>(text.text[i]) & 0xC0) != 0x80) ++column;
        out += name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reported.word + "\n";
    }
    return out;
}

// The markup's own name for --markup.
std::string markup_option(const MarkupText& text) {
    const std::string id = text.language_id;
    return id == "plaintext" ? "plain" : id;
}

class CheckMarkup : public ::testing::TestWithParam<MarkupText> {
protected:
    void SetUp() override { testing::write_dictionary(scratch / "ru.QLM", testing::kMarkupKnownWords); }

    RunResult check(const std::vector<std::string>& arguments, const std::string& input = {}) {
        RunOptions options;
        options.cwd = scratch.path();
        options.input = input;
        std::vector<std::string> all{"check"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testing::run_program(testing::program_path("qlm"), all, options);
    }

    ScratchDir scratch;
};

TEST_P(CheckMarkup, ByExtensionByOptionAndOnStandardInput) {
    const MarkupText& text = GetParam();
    const std::string by_extension = std::string("text.") + text.extension;
    testing::write_file(scratch / by_extension, text.text);
    testing::write_file(scratch / "text.txt", text.text);
    const std::string option = "--markup=" + markup_option(text);
    struct Run {
        const char* what;
        std::vector<std::string> arguments;
        std::string shown_name;
        std::string input;
    };
    const std::vector<Run> runs = {
        {"by the extension", {"ru.QLM", by_extension}, by_extension, {}},
        {"by the option, whatever the extension", {option, "ru.QLM", "text.txt"}, "text.txt", {}},
        {"standard input, told", {option, "ru.QLM"}, "-", text.text},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const RunResult result = check(run.arguments, run.input);
        EXPECT_EQ(result.out, expected_lines(text, run.shown_name));
        EXPECT_EQ(result.exit_code, text.reported.empty() ? 0 : 1) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CheckMarkup, ::testing::ValuesIn(testing::markup_texts()),
                         [](const ::testing::TestParamInfo<MarkupText>& info) {
                             return "Text" + std::to_string(info.index) + "_" + info.param.extension;
                         });

// Standard input and a file whose name says no markup are plain text, as qlm check read them
// before it knew of markups; --markup=plain makes a .md file plain too.
TEST_F(CheckMarkup, PlainUnlessToldOrNamed) {
    const MarkupText& markdown = testing::markup_texts()[0];
    MarkupText as_plain = markdown;
    as_plain.reported = {{"саба\u0301ка"}, {"ашибка"}, {"пример"}, {"рф"}, {"путь"}, {"сасед"}, {"кдюч"}, {"значние"}, {"сасед", 2}};
    testing::write_file(scratch / "text.md", markdown.text);
    EXPECT_EQ(check({"ru.QLM"}, markdown.text).out, expected_lines(as_plain, "-"));
    EXPECT_EQ(check({"--markup=plain", "ru.QLM", "text.md"}).out, expected_lines(as_plain, "text.md"));
}

// The markups' characters are ASCII in every encoding qlm check reads, so a text in code
// page 866 has the spans and the words of its UTF-8 original.
TEST_F(CheckMarkup, ATextInCodePage866HasTheSpansOfItsUtf8) {
    const std::string text = "Кот `сабака` и ашибка https://пример.рф/сасед\n```\nжыраф\n```\n<!-- котт --> сасед\n";
    testing::write_file(scratch / "utf8.md", text);
    testing::write_file(scratch / "cp866.md", testing::cp(text));
    const RunResult utf8 = check({"ru.QLM", "utf8.md"});
    const RunResult cp866 = check({"--encoding=cp866", "ru.QLM", "cp866.md"});
    EXPECT_EQ(utf8.out, "utf8.md:1:16: ашибка\nutf8.md:5:15: сасед\n");
    EXPECT_EQ(cp866.out, "cp866.md:1:16: ашибка\ncp866.md:5:15: сасед\n") << cp866.err;
}

TEST_F(CheckMarkup, AnUnknownMarkupIsAUsageError) {
    const RunResult result = check({"--markup=rst", "ru.QLM", "-"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qlm: check: unknown markup \"rst\" (plain, markdown, latex or html); see qlm check --help\n");
}

}  // namespace
}  // namespace qlm
