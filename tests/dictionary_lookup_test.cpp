// The order in which a dictionary name is looked for: the name as given, the folders of
// PATH, then ../share/quillmark beside the running program, where an installation keeps
// EMPTY.QLM. An earlier place always wins, so what was found before that last place existed
// is still found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "console/files.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;

// A scratch tree that is also the current directory: an installation prefix/bin with its
// prefix/share/quillmark, a PATH folder, and a work folder. PATH and the directory are
// given back afterwards.
class DictionaryLookup : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        fs::create_directories(scratch_ / "prefix/bin");
        fs::create_directories(scratch_ / "prefix/share/quillmark");
        fs::create_directories(scratch_ / "along");
        fs::create_directories(scratch_ / "work");
        fs::current_path(scratch_ / "work");
        setenv("PATH", at("along").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        if (old_path_)
            setenv("PATH", old_path_->c_str(), 1);
        else
            unsetenv("PATH");
    }

    std::string at(const std::string& name) const { return (scratch_.path() / name).string(); }
    void file(const std::string& name) { testing::write_file(scratch_ / name, "x"); }
    std::optional<std::string> find(const std::string& name) const {
        return find_dictionary(name, at("prefix/bin/"));
    }

    testing::ScratchDir scratch_;

private:
    fs::path old_cwd_;
    std::optional<std::string> old_path_;
};

TEST_F(DictionaryLookup, EachPlaceInItsTurn) {
    file("work/BOOK.QLM");
    file("along/BOOK.QLM");
    file("prefix/share/quillmark/BOOK.QLM");
    EXPECT_EQ(find("BOOK.QLM"), at("work/BOOK.QLM"));
    fs::remove(scratch_ / "work/BOOK.QLM");
    EXPECT_EQ(find("BOOK.QLM"), at("along/BOOK.QLM"));
    fs::remove(scratch_ / "along/BOOK.QLM");
    EXPECT_EQ(find("BOOK.QLM"), at("prefix/share/quillmark/BOOK.QLM"));
    fs::remove(scratch_ / "prefix/share/quillmark/BOOK.QLM");
    EXPECT_EQ(find("BOOK.QLM"), std::nullopt);
}

TEST_F(DictionaryLookup, TheInstalledFolderAsThePathFoldersAreTried) {
    file("prefix/share/quillmark/Empty.qlm");
    struct Case {
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"EMPTY.QLM", at("prefix/share/quillmark/Empty.qlm")},  // any case of a..z
        {"elsewhere/EMPTY.QLM", at("prefix/share/quillmark/Empty.qlm")},  // its file name alone
        {"elsewhere\\EMPTY.QLM", at("prefix/share/quillmark/Empty.qlm")},
        {"E*.QLM", std::nullopt},
        {"EMPTY.QL?", std::nullopt},
        {"prefix/", std::nullopt},
    };
    for (const char* path : {"", "::", "/nonexistent"}) {
        SCOPED_TRACE(std::string("PATH=") + path);
        setenv("PATH", path, 1);
        for (const Case& c : cases) EXPECT_EQ(find(c.name), c.expected) << c.name;
    }
    unsetenv("PATH");
    EXPECT_EQ(find("EMPTY.QLM"), at("prefix/share/quillmark/Empty.qlm"));
}

TEST_F(DictionaryLookup, WithoutAProgramFolderOnlyTheEarlierPlaces) {
    file("prefix/share/quillmark/EMPTY.QLM");
    EXPECT_EQ(find_dictionary("EMPTY.QLM", ""), std::nullopt);
    // The folder next to one without its closing separator is the same folder.
    EXPECT_EQ(find_dictionary("EMPTY.QLM", at("prefix/bin")), at("prefix/share/quillmark/EMPTY.QLM"));
}

TEST_F(DictionaryLookup, TheRunningProgramsFolder) {
    const fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(program_folder(), self.parent_path().string() + "/");
}

}  // namespace
}  // namespace qlm
