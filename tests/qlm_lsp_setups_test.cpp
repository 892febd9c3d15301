// The README's editor set-ups, as written, on a machine where nothing else has been done: a
// home folder of its own, the programs on PATH and nothing more. The README's own text is
// run: its shell lines make a dictionary of the user's texts with verban and put it where
// the server finds it (qlm enchant), its init.lua starts qlm lsp in Neovim (Debian's neovim),
// its init.el in Emacs with eglot (Debian's emacs-nox, elpa-eglot, and elpa-markdown-mode for
// .md files). Each editor opens one Markdown file with code, a URL and typos in its prose, and
// must show the prose typos alone, where qlm check finds them in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;

// The fenced block that follows "<!-- set-up: NAME -->" in the README; empty when none does.
std::string readme_set_up(const std::string& name) {
    const std::string readme = testing::read_file(fs::path(QLM_SOURCE_DIR) / "README.md");
    const std::size_t marker = readme.find("<!-- set-up: " + name + " -->\n");
    if (marker == std::string::npos) return {};
    const std::size_t fence = readme.find("```", marker);
    const std::size_t body = readme.find('\n', fence) + 1;
    const std::size_t end = readme.find("\n```", body);
    return fence == std::string::npos || end == std::string::npos ? std::string() : readme.substr(body, end + 1 - body);
}

// The user's own texts, from which the dictionary is made.
const char kOwnText[] = "Кот и мир\nКот и мир. Текст с кодом: смотри это, ссылка на сайт. Ошибкой не назовёшь.\n";

// Code, an inline code span, a URL and a link target hold typos that are not prose.
const char kDocument[] =
    "# Кот и мир\n"
    "\n"
    "Текст с ашибкой: смотри `котт --сабака` и https://пример.рф/путь/сасед.\n"
    "\n"
    "```sh\n"
    "жыраф --ашибка\n"
    "```\n"
    "\n"
    "Это [ссылка](https://пример.рф/котт) на 😀 сасед.\n";

const std::vector<std::string> kProseTypos = {"ашибкой", "сасед"};

class EditorSetUps : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(work / "texts");
        fs::create_directories(bin);
        for (const char* program : {"qlm", "verban", "EMPTY.QLM"})
            fs::create_symlink(testing::program_path(program), bin / program);
        testing::write_file(work / "texts" / "mine.txt", kOwnText);
        testing::write_file(work / "notes.md", kDocument);
    }

    // The user's environment: their home, the programs on PATH.
    RunOptions as_the_user(int timeout_ms = 60'000) const {
        RunOptions options;
        options.cwd = work;
        options.timeout_ms = timeout_ms;
        options.env = {{"HOME", home.string()}, {"PATH", bin.string() + ":/usr/bin:/bin"}};
        return options;
    }

    // The README's shell lines that make and install the dictionary, run as written.
    void make_the_dictionary() {
        const std::string lines = readme_set_up("dictionary");
        ASSERT_FALSE(lines.empty()) << "README.md has no set-up: dictionary";
        const RunResult run = testing::run_program("/bin/sh", {"-e", "-c", lines}, as_the_user());
        ASSERT_EQ(run.exit_code, 0) << lines << run.out << run.err;
        ASSERT_TRUE(fs::exists(home / ".config" / "enchant" / "quillmark" / "ru_RU.QLM")) << run.out << run.err;
    }

    // qlm check's lines for the document, by its extension, without the file's name; and
    // they must be the prose typos alone.
    std::vector<std::string> checked_lines() {
        const RunResult run = testing::run_program(
            testing::program_path("qlm"),
            {"check", (home / ".config" / "enchant" / "quillmark" / "ru_RU.QLM").string(), "notes.md"}, as_the_user());
        std::vector<std::string> lines, words;
        for (std::string_view rest = run.out; !rest.empty();) {
            const std::string_view line = rest.substr(0, rest.find('\n'));
            lines.emplace_back(line.substr(line.find(':') + 1));
            words.emplace_back(line.substr(line.rfind(": ") + 2));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        }
        EXPECT_EQ(words, kProseTypos) << run.out << run.err;
        return lines;
    }

    testing::ScratchDir scratch;
    const fs::path home = scratch / "home";
    const fs::path work = scratch / "work";
    const fs::path bin = scratch / "bin";
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        lines.emplace_back(line);
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    }
    return lines;
}

TEST_F(EditorSetUps, NeovimShowsOnlyTheProseTypos) {
    QLM_SKIP_WITHOUT_PACKAGE("neovim");
    make_the_dictionary();
    const std::string init = readme_set_up("neovim");
    ASSERT_FALSE(init.empty()) << "README.md has no set-up: neovim";
    testing::write_file(home / ".config" / "nvim" / "init.lua", init);
    RunOptions options = as_the_user(60'000);
    options.env["QLM_FINDINGS"] = (scratch / "findings.json").string();
    const std::string session = std::string(QLM_SOURCE_DIR) + "/tests/lsp/neovim_markdown_session.lua";
    const RunResult run = testing::run_program("/usr/bin/nvim", {"--headless", "-i", "NONE", "-S", session, "notes.md"}, options);
    ASSERT_FALSE(run.timed_out) << run.err;
    const std::string written = testing::read_file(scratch / "findings.json");
    ASSERT_FALSE(written.empty()) << "Neovim wrote no findings: " << run.out << run.err;
    const nlohmann::json findings = nlohmann::json::parse(written);
    EXPECT_TRUE(findings["errors"].empty()) << findings["errors"].dump();
    EXPECT_EQ(findings["filetype"], "markdown");
    EXPECT_EQ(findings["diagnostics"].get<std::vector<std::string>>(), checked_lines());
}

TEST_F(EditorSetUps, EmacsWithEglotShowsOnlyTheProseTypos) {
    for (const char* package : {"emacs-nox", "elpa-eglot", "elpa-markdown-mode"}) QLM_SKIP_WITHOUT_PACKAGE(package);
    make_the_dictionary();
    const std::string init = readme_set_up("eglot");
    ASSERT_FALSE(init.empty()) << "README.md has no set-up: eglot";
    testing::write_file(home / ".emacs.d" / "init.el", init);
    RunOptions options = as_the_user(90'000);
    options.env["QLM_DOCUMENT"] = (work / "notes.md").string();
    options.env["QLM_OUT"] = (scratch / "eglot.out").string();
    const std::string session = std::string(QLM_SOURCE_DIR) + "/tests/lsp/eglot_markdown_session.el";
    const RunResult run = testing::run_program("/usr/bin/emacs", {"--batch", "-l", session}, options);
    ASSERT_FALSE(run.timed_out) << run.err;
    std::vector<std::string> lines = lines_of(testing::read_file(scratch / "eglot.out"));
    ASSERT_FALSE(lines.empty()) << "Emacs wrote nothing: " << run.out << run.err;
    EXPECT_EQ(lines.back(), "mode markdown-mode, languageId markdown") << run.err;
    lines.pop_back();
    EXPECT_EQ(lines, checked_lines()) << run.err;
}

}  // namespace
}  // namespace qlm
