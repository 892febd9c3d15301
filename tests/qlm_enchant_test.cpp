// qlm enchant: the user's Enchant folder as Enchant finds it, the ordering line put in place
// of the tag's old one, and the command itself: both files written (with the word memory
// where it matches), or on an error none touched. That Enchant then answers with the dictionary is enchant_clients_test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/dictionary_loading.h"
#include "core/word_memory_file.h"
#include "qlm/enchant_setup.h"
#include "tests/entries.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::RunResult;
using testing::ScratchDir;

TEST(EnchantFolder, AsEnchantFindsTheUsers) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {{{"ENCHANT_CONFIG_DIR", "/e"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/e"},
        {{{"ENCHANT_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/enchant"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/enchant"},  // glib ignores it
        {{{"HOME", "/h"}}, "/h/.config/enchant"},
        {{{"XDG_CONFIG_HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& test : cases) {
        auto environment = [&](const char* name) -> const char* {
            auto found = test.environment.find(name);
            return found == test.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(user_enchant_folder(environment), test.folder) << test.folder.value_or("none");
    }
}

TEST(EnchantOrdering, TheTagsLineIsReplacedAtTheEndAndTheRestKept) {
    struct Case {
        const char* ordering;
        const char* tag;
        const char* result;
    };
    const Case cases[] = {
        {"", "ru_RU", "ru_RU:quillmark\n"},
        {"en_US:hunspell\n", "ru_RU", "en_US:hunspell\nru_RU:quillmark\n"},
        {"ru_RU:hunspell,aspell\n*:aspell\n", "ru_RU", "*:aspell\nru_RU:quillmark\n"},
        {" ru_RU :hunspell\n", "ru_RU", "ru_RU:quillmark\n"},            // Enchant trims the tag
        {"ru_RU:quillmark\n", "ru_RU", "ru_RU:quillmark\n"},              // once, however often run
        {"ru:hunspell\nru_RU_x:aspell", "ru_RU", "ru:hunspell\nru_RU_x:aspell\nru_RU:quillmark\n"},
        {"ru_RU:aspell\r\nde:hunspell\r\n", "ru_RU", "de:hunspell\r\nru_RU:quillmark\n"},
        {"# a note\n\nru_RU:aspell\n", "ru_RU", "# a note\n\nru_RU:quillmark\n"},
        {"ru:aspell\n", "ru", "ru:quillmark\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.ordering);
        EXPECT_EQ(ordering_with_quillmark(test.ordering, test.tag), test.result);
    }
}

class QlmEnchant : public ::testing::Test {
protected:
    RunResult qlm(const std::vector<std::string>& args) {
        testing::RunOptions options;
        options.cwd = work_.path();
        options.env = {{"ENCHANT_CONFIG_DIR", (work_ / "enchant").string()}};
        std::vector<std::string> all = {"enchant"};
        all.insert(all.end(), args.begin(), args.end());
        return testing::run_program(testing::program_path("qlm"), all, options);
    }
    std::string file(const std::string& name) { return testing::read_file(work_ / name); }

    ScratchDir work_;
    const std::string kDictionary = testing::dictionary_file_of({cp("Кот и пёс спят.")});
};

TEST_F(QlmEnchant, CopiesTheDictionaryAndPutsTheProviderFirstForTheTag) {
    testing::write_file(work_ / "BOOKS.QLM", kDictionary);
    testing::write_file(work_ / "enchant/enchant.ordering", "ru_RU:hunspell\nen:aspell\n");
    RunResult run = qlm({"BOOKS.QLM"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, (work_ / "enchant/quillmark/ru_RU.QLM").string() + "\n" +
                           (work_ / "enchant/enchant.ordering").string() + "\n");
    EXPECT_EQ(file("enchant/quillmark/ru_RU.QLM"), kDictionary);
    EXPECT_EQ(file("enchant/enchant.ordering"), "en:aspell\nru_RU:quillmark\n");

    // Another tag beside it.
    run = qlm({"BOOKS.QLM", "ru"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(file("enchant/quillmark/ru.QLM"), kDictionary);
    EXPECT_EQ(file("enchant/enchant.ordering"), "en:aspell\nru_RU:quillmark\nru:quillmark\n");
}

TEST_F(QlmEnchant, AnErrorTouchesNothing) {
    testing::write_file(work_ / "BOOKS.QLM", kDictionary);
    testing::write_file(work_ / "CUT.QLM", kDictionary.substr(0, kDictionary.size() - 1));
    testing::write_file(work_ / "enchant/enchant.ordering", "ru_RU:hunspell\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"CUT.QLM"}, "qlm: CUT.QLM: the dictionary image ends early\n"},
        {{"NONE.QLM"}, "qlm: NONE.QLM: No such file or directory\n"},
        {{"BOOKS.QLM", "EMPTY"}, "qlm: enchant: \"EMPTY\" is no language tag (such as ru or ru_RU); see qlm enchant --help\n"},
        {{"BOOKS.QLM", "../ru"}, "qlm: enchant: \"../ru\" is no language tag (such as ru or ru_RU); see qlm enchant --help\n"},
        {{}, "qlm: enchant: no dictionary given; see qlm enchant --help\n"},
        {{"BOOKS.QLM", "ru", "de"}, "qlm: enchant: too many arguments; see qlm enchant --help\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        RunResult run = qlm(test.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, test.error);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(work_ / "enchant/quillmark"));
        EXPECT_EQ(file("enchant/enchant.ordering"), "ru_RU:hunspell\n");
    }
}

TEST_F(QlmEnchant, AnOrderingThatIsNoFileIsLeftAlone) {
    testing::write_file(work_ / "BOOKS.QLM", kDictionary);
    fs::create_directories(work_ / "enchant/enchant.ordering");
    RunResult run = qlm({"BOOKS.QLM"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "qlm: " + (work_ / "enchant/enchant.ordering").string() + ": not a regular file\n");
    EXPECT_TRUE(fs::is_directory(work_ / "enchant/enchant.ordering"));
    EXPECT_FALSE(fs::exists(work_ / "enchant/quillmark"));
}

// The memory goes with the dictionary where it matches it; one that does not is said and
// left behind, and the copy's old memory, which would no longer match, is taken away.
TEST_F(QlmEnchant, CopiesTheMemoryThatMatchesTheDictionary) {
    testing::write_file(work_ / "BOOKS.QLM", kDictionary);
    const auto dictionary = load_dictionary_at((work_ / "BOOKS.QLM").string()).dictionary;
    ASSERT_NE(dictionary, nullptr);
    WordCounts counts;
    counts.add(cp("кот"), 3, 1);
    counts.mark_own(cp("жыраф"));
    const std::string memory = encode_word_memory(counts.sorted(), dictionary_fingerprint(*dictionary));
    testing::write_file(work_ / "BOOKS.QLW", memory);
    RunResult run = qlm({"BOOKS.QLM"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, (work_ / "enchant/quillmark/ru_RU.QLM").string() + "\n" +
                           (work_ / "enchant/quillmark/ru_RU.QLW").string() + "\n" +
                           (work_ / "enchant/enchant.ordering").string() + "\n");
    EXPECT_EQ(file("enchant/quillmark/ru_RU.QLW"), memory);
    const RunResult status = qlm({"--status"});
    EXPECT_NE(status.out.find("Memory: " + (work_ / "enchant/quillmark/ru_RU.QLW").string() +
                              ": 2 forms, 3 occurrences, 1 own words\n"),
              std::string::npos)
        << status.out;

    // Of another dictionary: not copied, and the copy's memory taken away.
    testing::write_file(work_ / "OTHER.QLM", testing::dictionary_file_of({cp("Мир.")}));
    testing::write_file(work_ / "OTHER.QLW", memory);
    run = qlm({"OTHER.QLM"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "qlm: OTHER.QLW: the word memory belongs to another state of the dictionary and is not used\n");
    EXPECT_EQ(run.out, (work_ / "enchant/quillmark/ru_RU.QLM").string() + "\n" +
                           (work_ / "enchant/enchant.ordering").string() + "\n");
    EXPECT_FALSE(fs::exists(work_ / "enchant/quillmark/ru_RU.QLW"));
    EXPECT_EQ(qlm({"--status"}).out.find("Memory:"), std::string::npos);

    // A stale memory beside the copy is reported as such.
    testing::write_file(work_ / "enchant/quillmark/ru_RU.QLW", memory);
    EXPECT_NE(qlm({"--status"}).out.find("Memory: " + (work_ / "enchant/quillmark/ru_RU.QLW").string() +
                                         ": the word memory belongs to another state of the dictionary and is not used\n"),
              std::string::npos);
}

}  // namespace
}  // namespace qlm
