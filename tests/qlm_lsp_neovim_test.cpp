// qlm lsp with a real client: Neovim's own (Debian's neovim), run headless on
// tests/lsp/neovim_session.lua. Its diagnostics must be qlm check's words, its quick fix
// must put the speller's first suggestion in the text, and after it runs the add-to-dictionary command the
// word must no longer be reported, and the dictionary file must know it. With a word memory
// beside the dictionary, the memory's words are not reported, a likely typo is, the quick
// fix is the speller's first suggestion with that memory, and the word added goes into the
// memory alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/dictionary.h"
#include "core/dictionary_loading.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "core/image_bits.h"
#include "core/utf8.h"
#include "reading/memory_judging.h"
#include "reading/spelling.h"
#include "reading/utf8_spelling.h"
#include "qlm/dictionary_io.h"
#include "reading/combinations.h"
#include "tests/lsp_client.h"
#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::write_dictionary;

const char* const kNeovim = "/usr/bin/nvim";

using nlohmann::json;
using testing::ScratchDir;

std::vector<std::string> check_lines(const std::filesystem::path& dictionary, const std::string& text,
                                     const ScratchDir& scratch) {
    return testing::qlm_check_lines(dictionary, scratch.path(), "check.txt", text);
}

std::vector<std::string> strings(const json& list) {
    return list.is_array() ? list.get<std::vector<std::string>>() : std::vector<std::string>{};
}

// What the session wrote, its errors checked; empty when it wrote nothing.
json run_session(const ScratchDir& scratch, const std::filesystem::path& home, const std::filesystem::path& dictionary) {
    testing::RunOptions options;
    options.cwd = scratch / "work";
    options.timeout_ms = 120'000;
    options.env = {{"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / ".config").string()},
                   {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                   {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                   {"XDG_CACHE_HOME", (home / ".cache").string()},
                   {"QLM_PROGRAM", testing::program_path("qlm")},
                   {"QLM_DICTIONARY", dictionary.string()},
                   {"QLM_DOCUMENT", (scratch / "work" / "document.txt").string()},
                   {"QLM_ROOT", (scratch / "work").string()},
                   {"QLM_FINDINGS", (scratch / "findings.json").string()}};
    const std::string script = std::string(QLM_SOURCE_DIR) + "/tests/lsp/neovim_session.lua";
    const testing::RunResult run = testing::run_program(kNeovim, {"--headless", "-n", "-u", "NONE", "-i", "NONE", "-S", script}, options);
    EXPECT_FALSE(run.timed_out) << run.err;
    const std::string written = testing::read_file(scratch / "findings.json");
    EXPECT_FALSE(written.empty()) << "Neovim wrote no findings: " << run.out << run.err;
    if (written.empty()) return json();
    const json findings = json::parse(written);
    EXPECT_TRUE(findings["errors"].empty()) << findings["errors"].dump();
    return findings;
}

// The words of qlm check's lines "LINE:COLUMN: WORD".
std::vector<std::string> words_of_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const std::string& line : lines) words.push_back(line.substr(line.find(": ") + 2));
    return words;
}

TEST(QlmLspNeovim, DiagnosticsQuickFixAndAddingAWord) {
    QLM_SKIP_WITHOUT_PACKAGE("neovim");
    ScratchDir scratch;
    const std::filesystem::path home = scratch / "home";
    const std::filesystem::path dictionary = home / "ru.QLM";
    write_dictionary(dictionary, {"привет", "мир", "это", "проверка", "тут", "ошибка", "и", "ещё", "одна", "строка",
                                  "слово", "в", "конце"});
    const std::string text = "Привет, мир! Это праверка.\n"
                             "Тут ашибка и 😀 ещё ашибка.\n"
                             "Одна строка, слово в канце.\n";
    testing::write_file(scratch / "work" / "document.txt", text);
    // As the dictionary was before the session added a word to it.
    const std::filesystem::path original = scratch / "original.QLM";
    std::filesystem::copy_file(dictionary, original);

    const json findings = run_session(scratch, home, dictionary);
    ASSERT_FALSE(findings.is_null());

    // On opening: qlm check's words, where qlm check finds them.
    EXPECT_EQ(findings["opened_text"], text);
    const std::vector<std::string> opened = strings(findings["opened"]);
    EXPECT_EQ(opened, check_lines(original, text, scratch));
    ASSERT_FALSE(opened.empty());

    // An edit behind the astral character, sent by Neovim as an incremental change.
    const std::string edited_text = findings["edited_text"];
    EXPECT_NE(edited_text.find("😀 ниизвестное"), std::string::npos) << edited_text;
    EXPECT_EQ(strings(findings["edited"]), check_lines(original, edited_text, scratch));

    // The quick fix: the word replaced by the fix's suggestion, and the diagnostics those of
    // the new text.
    {
        ASSERT_TRUE(findings.contains("fix_title")) << findings.dump();
        const std::string title = findings["fix_title"];
        const std::string fixed_text = findings["fixed_text"];
        const std::string replacement = title.substr(title.find('"') + 1, title.rfind('"') - title.find('"') - 1);
        std::string expected = edited_text;
        const std::string word = findings["fixed_word"];
        expected.replace(expected.find(word), word.size(), replacement);
        // The first suggestion, as the speller gives it.
        std::unique_ptr<Dictionary> before_adding = load_dictionary_at(original.string()).dictionary;
        ASSERT_TRUE(before_adding);
        const std::vector<std::string> suggested = suggest_words(*before_adding, testing::cp(word));
        ASSERT_FALSE(suggested.empty());
        EXPECT_EQ(replacement, cp866_to_utf8(suggested[0]));
        EXPECT_EQ(fixed_text, expected);
        EXPECT_EQ(strings(findings["fixed"]), check_lines(original, fixed_text, scratch));
    }

    // Adding a word: no longer reported, anywhere, and the dictionary file knows it.
    ASSERT_TRUE(findings.contains("added")) << findings.dump();
    const std::string added = findings["added"];
    const std::string final_text = findings["after_adding_text"];
    const std::vector<std::string> after = strings(findings["after_adding"]);
    for (const std::string& line : after) EXPECT_EQ(line.find(": " + added), std::string::npos) << line;
    EXPECT_EQ(after, check_lines(dictionary, final_text, scratch));
    EXPECT_LT(after.size(), strings(findings.contains("fixed") ? findings["fixed"] : findings["edited"]).size());
}

TEST(QlmLspNeovim, WithAWordMemoryBesideTheDictionary) {
    QLM_SKIP_WITHOUT_PACKAGE("neovim");
    ScratchDir scratch;
    const std::filesystem::path home = scratch / "home";
    const std::filesystem::path dictionary = home / "ru.QLM";
    const std::vector<std::string> words = {"привет", "мир", "это", "проверка", "тут", "ошибка", "и", "ещё", "одна",
                                            "строка", "слово", "в", "конце", "молоко", "малоко"};
    write_dictionary(dictionary, words);
    const std::unique_ptr<Dictionary> loaded = load_dictionary_at(dictionary.string()).dictionary;
    ASSERT_TRUE(loaded);
    // Every word of the dictionary's but малоко, which the dictionary knows, молоко very often,
    // and жыраф, which only the memory holds.
    WordCounts counts;
    for (const std::string& word : words)
        if (word != "малоко") counts.add(testing::cp(word), word == "молоко" ? 1000 : 5);
    counts.add(testing::cp("жыраф"), 5);
    const std::filesystem::path memory = home / "ru.QLW";
    testing::write_file(memory, encode_word_memory(counts.sorted(), dictionary_fingerprint(*loaded)));
    const std::string dictionary_before = testing::read_file(dictionary);
    const MemoryLoad memory_load = load_word_memory(memory.string(), MemoryAccess::Read);
    ASSERT_EQ(memory_load.status, MemoryStatus::Loaded);
    const SpellingMemory spelling{&memory_load.loaded->memory(), kDefaultStrictness};
    const bool typos_reported = judge_by_memory(memory_load.loaded->memory(), testing::cp("малоко"), false, true,
                                                kDefaultStrictness).verdict == MemoryVerdict::LikelyTypo;

    const std::string text = "Привет, мир! Это жыраф, праверка.\n"
                             "Тут ашибка и 😀 ещё малоко.\n"
                             "Одна строка, слово в канце.\n";
    testing::write_file(scratch / "work" / "document.txt", text);
    const json findings = run_session(scratch, home, dictionary);
    ASSERT_FALSE(findings.is_null());

    // The memory's word is not reported; the likely typo is, once the memory's rules say so.
    std::vector<std::string> expected = {"праверка", "ашибка", "канце"};
    if (typos_reported) expected.insert(expected.begin() + 2, "малоко");
    EXPECT_EQ(words_of_lines(strings(findings["opened"])), expected);

    // The quick fix: the speller's first suggestion with the memory.
    ASSERT_TRUE(findings.contains("fix_title")) << findings.dump();
    const std::string title = findings["fix_title"];
    const std::string word = findings["fixed_word"];
    const std::vector<std::string> suggested = utf8_suggestions(*loaded, word, SIZE_MAX, spelling);
    ASSERT_FALSE(suggested.empty()) << word;
    EXPECT_EQ(title, "Replace with \"" + suggested[0] + "\"");

    // The word added goes into the memory alone, as the user's own, and is no longer reported.
    ASSERT_TRUE(findings.contains("added")) << findings.dump();
    const std::string added = findings["added"];
    EXPECT_EQ(added, "ашибка");
    for (const std::string& line : strings(findings["after_adding"])) EXPECT_EQ(line.find(": " + added), std::string::npos) << line;
    EXPECT_EQ(testing::read_file(dictionary), dictionary_before) << "the dictionary learns nothing";
    const MemoryLoad after = load_word_memory(memory.string(), MemoryAccess::Read);
    ASSERT_EQ(after.status, MemoryStatus::Loaded) << after.message();
    const std::optional<FormCounts> own = after.loaded->memory().find(testing::cp("ашибка"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->own);
}

// The set-up the README gives for Neovim, word for word, as a user's init.lua: qlm on PATH,
// the dictionary where the server looks by default, a text file opened.
TEST(QlmLspNeovim, TheReadmesSetUpWorks) {
    QLM_SKIP_WITHOUT_PACKAGE("neovim");
    const std::string readme = testing::read_file(std::string(QLM_SOURCE_DIR) + "/README.md");
    const std::size_t neovim = readme.find("\nNeovim 0.7");
    ASSERT_NE(neovim, std::string::npos);
    const std::size_t start = readme.find("```lua\n", neovim);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("```", start + 7);
    const std::string init = readme.substr(start + 7, end - start - 7);

    ScratchDir scratch;
    const std::filesystem::path home = scratch / "home";
    testing::write_file(home / ".config" / "nvim" / "init.lua", init);
    write_dictionary(home / ".config" / "enchant" / "quillmark" / "ru.QLM", {"тут", "и", "слово"});
    std::filesystem::create_directories(scratch / "bin");
    std::filesystem::create_symlink(testing::program_path("qlm"), scratch / "bin" / "qlm");
    testing::write_file(scratch / "work" / "note.txt", "Тут ашибка и слово.\n");
    testing::write_file(scratch / "wait.lua",
                        "vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)\n"
                        "local out = io.open(vim.env.QLM_FINDINGS, 'w')\n"
                        "for _, d in ipairs(vim.diagnostic.get(0)) do out:write(d.source, ' ', d.message, '\\n') end\n"
                        "out:close()\n"
                        "vim.cmd('qall!')\n");
    testing::RunOptions options;
    options.cwd = scratch / "work";
    options.timeout_ms = 60'000;
    options.env = {{"HOME", home.string()},
                   {"PATH", (scratch / "bin").string() + ":/usr/bin:/bin"},
                   {"QLM_FINDINGS", (scratch / "findings.txt").string()}};
    const testing::RunResult run = testing::run_program(
        kNeovim, {"--headless", "-n", "-i", "NONE", "note.txt", "-c", "luafile " + (scratch / "wait.lua").string()}, options);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(testing::read_file(scratch / "findings.txt"), "qlm unknown word \"ашибка\"\n") << run.out << run.err;
}


}  // namespace
}  // namespace qlm
