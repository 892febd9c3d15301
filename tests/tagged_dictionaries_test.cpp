// Finding the dictionary of a language tag in a list of folders, the last folder winning.
#include "core/tagged_dictionaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qlm::find_tagged_dictionary;
using qlm::list_tagged_dictionaries;

class TaggedDictionaries : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("qlm-tagged-" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string folder(const std::string& name) { return (root_ / name).string(); }
    void put(const std::string& folder_name, const std::string& file) {
        fs::create_directories(root_ / folder_name / "quillmark");
        std::ofstream(root_ / folder_name / "quillmark" / file) << "x";
    }

    fs::path root_;
};

TEST_F(TaggedDictionaries, TheLastFolderHoldingATagWins) {
    put("system", "ru_RU.QLM");
    put("system", "ru.qlm");
    put("user", "ru_RU.QLM");
    std::vector<std::string> folders = {folder("system"), folder("missing"), folder("user")};
    EXPECT_EQ(find_tagged_dictionary(folders, "ru_RU"), folder("user") + "/quillmark/ru_RU.QLM");
    EXPECT_EQ(find_tagged_dictionary(folders, "ru"), folder("system") + "/quillmark/ru.qlm");
    EXPECT_EQ(find_tagged_dictionary(folders, "en"), std::nullopt);

    auto list = list_tagged_dictionaries(folders);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].tag, "ru");
    EXPECT_EQ(list[1].tag, "ru_RU");
    EXPECT_EQ(list[1].path, folder("user") + "/quillmark/ru_RU.QLM");
}

TEST_F(TaggedDictionaries, OnlyLanguageTagsCountAndNothingButFiles) {
    put("a", "EMPTY.QLM");
    put("a", "Empty.qlm");
    put("a", "ru.txt");
    put("a", ".QLM");
    put("a", "1ru.QLM");
    put("a", "ru RU.QLM");
    put("a", "de.Qlm");
    fs::create_directories(root_ / "a" / "quillmark" / "uk.QLM");
    std::vector<std::string> folders = {folder("a")};
    auto list = list_tagged_dictionaries(folders);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tag, "de");
    EXPECT_EQ(find_tagged_dictionary(folders, "de"), folder("a") + "/quillmark/de.Qlm");
    EXPECT_EQ(find_tagged_dictionary(folders, "uk"), std::nullopt);
    EXPECT_EQ(find_tagged_dictionary(folders, "EMPTY"), std::nullopt);
    EXPECT_EQ(find_tagged_dictionary(folders, "../a/quillmark/de"), std::nullopt);
}

}  // namespace
