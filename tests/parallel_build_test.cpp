// scripts/parallel-build on this machine: the dictionary it joins from its parts equals, byte
// for byte, what verban gives when it is run folder by folder with -O into one dictionary,
// questions answered from an empty input; with -M, the memory beside it is the parts' merged.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/expected_output.h"
#include "core/dictionary_loading.h"
#include "core/word_memory_loading.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunResult;
using testing::write_file;

const std::string kScript = std::string(QLM_SOURCE_DIR) + "/scripts/parallel-build";
constexpr int kNoParallel = 3;  // the script's exit status when GNU parallel cannot be had

std::string sample(const std::string& name, bool crlf) {
    std::string text = cp(read_file(fs::path(QLM_SOURCE_DIR) / "samples" / name));
    if (!crlf) return text;
    std::string with_returns;
    for (char c : text) {
        if (c == '\n') with_returns += '\r';
        with_returns += c;
    }
    return with_returns;
}

class ParallelBuild : public ::testing::Test {
protected:
    RunResult run_script(const std::vector<std::string>& args) {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.env = {{"PATH", testing::bin_dir() + ":/usr/local/bin:/usr/bin:/bin"},
                       {"HOME", (scratch / "home").string()}};
        options.timeout_ms = 240'000;  // time to install GNU parallel where it is missing
        fs::create_directories(scratch / "home");
        RunResult result = testing::run_program(kScript, args, options);
        EXPECT_FALSE(result.timed_out);
        return result;
    }

    testing::ScratchDir scratch;
};

TEST_F(ParallelBuild, JoinedPartsEqualOneRunFolderByFolder) {
    const fs::path tree = scratch / "tree";
    write_file(tree / "a/SKAZKA.TXT", sample("skazka.txt", true));
    write_file(tree / "a/deep/osen.txt", sample("osen.txt", false));
    write_file(tree / "b/TALE.TXT", testing::kTale);
    write_file(tree / "b/ENGLISH.TXT", testing::kEnglish);      // the question, answered no
    write_file(tree / "b/SHORT.TXT", testing::kTale.substr(0, 29));
    write_file(tree / "b/NOTES.BAK", cp("Ёлки зелёные стоят.\r\n"));  // a backup, left out
    write_file(tree / "b/PROGRAM.TXT", "MZ" + testing::kTale);
    write_file(tree / "с пробелом/МИР'S.TXT", cp("Мир дому твоему, добрый человек.\r\n"));
    write_file(tree / ".hidden/SECRET.TXT", cp("Тайная тропа ведёт к озеру.\r\n"));
    write_file(tree / "other/README.md", "not a text of the pattern\n");
    fs::create_directories(tree / "empty");
    const std::vector<std::string> folders = {"a", "a/deep", "b", "с пробелом"};

    // One dictionary, folder by folder.
    write_file(scratch / "ALL.QLM", read_file(testing::bin_dir() + "/EMPTY.QLM"));
    for (const std::string& folder : folders) {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.env = {{"PATH", testing::bin_dir()}};
        RunResult run = testing::run_program(testing::program_path("verban"),
                                             {"tree/" + folder + "/*.TXT", "ALL", "-O"}, options);
        ASSERT_EQ(run.exit_code, 0) << folder << "\n" << run.out;
    }
    const std::string one_run = read_file(scratch / "ALL.QLM");
    ASSERT_NE(one_run, read_file(testing::bin_dir() + "/EMPTY.QLM"));

    RunResult built = run_script({"--work", (scratch / "work").string(), "tree", "JOINED.QLM"});
    if (built.exit_code == kNoParallel) GTEST_SKIP() << built.err;
    ASSERT_EQ(built.exit_code, 0) << built.err;
    EXPECT_EQ(read_file(scratch / "JOINED.QLM"), one_run);
    // One part per folder of texts, and nothing else joined.
    for (std::size_t number = 1; number <= folders.size(); ++number)
        EXPECT_TRUE(fs::exists(scratch / "work/parts" / ("P" + std::to_string(number) + ".QLM")));
    EXPECT_FALSE(fs::exists(scratch / "work/parts" / ("P" + std::to_string(folders.size() + 1) + ".QLM")));
}

// With -M each part has its memory, and the memory beside the joined dictionary holds every
// part's forms with their counts summed, for the joined dictionary.
TEST_F(ParallelBuild, TheMemoryOfTheJoinedDictionaryIsThePartsMerged) {
    RunResult usage = testing::run_program(testing::program_path("verban"), {}, {});
    if (usage.out.find("-M") == std::string::npos) GTEST_SKIP() << "verban has no -M here";
    const fs::path tree = scratch / "tree";
    write_file(tree / "a/A.TXT", cp("Мама мыла раму. Кот и Москва.\r\n"));
    write_file(tree / "b/B.TXT", cp("Кот видел Москву, и мама спала.\r\n"));
    RunResult built = run_script({"-M", "--work", (scratch / "work").string(), "tree", "JOINED.QLM"});
    if (built.exit_code == kNoParallel) GTEST_SKIP() << built.err;
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const auto joined = load_dictionary_at((scratch / "JOINED.QLM").string());
    ASSERT_NE(joined.dictionary, nullptr);
    MemoryLoad memory = load_memory_beside((scratch / "JOINED.QLM").string(), *joined.dictionary, MemoryAccess::Read);
    ASSERT_EQ(memory.status, MemoryStatus::Loaded) << memory.message();
    std::map<std::string, FormCounts> forms;
    for (const FormEntry& entry : memory.loaded->memory().entries()) forms[entry.form] = entry.counts;
    const std::map<std::string, FormCounts> expected = {
        {cp("видел"), {1, 0, false}}, {cp("и"), {2, 0, false}},     {cp("кот"), {2, 0, false}},
        {cp("мама"), {2, 0, false}},  {cp("москва"), {1, 1, false}}, {cp("москву"), {1, 1, false}},
        {cp("мыла"), {1, 0, false}},  {cp("раму"), {1, 0, false}},   {cp("спала"), {1, 0, false}},
    };
    EXPECT_EQ(forms, expected);
}

TEST_F(ParallelBuild, RefusesWhatItCannotBuild) {
    fs::create_directories(scratch / "tree/empty");
    write_file(scratch / "tree/only/README.md", "no text of the pattern\n");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"tree"}, 2},
        {{"--jobs", "0", "tree", "OUT.QLM"}, 2},
        {{"-U", "-K", "tree", "OUT.QLM"}, 2},
        {{"--pattern", "x/*.TXT", "tree", "OUT.QLM"}, 2},
        {{"missing", "OUT.QLM"}, 2},
        {{"tree", "nofolder/OUT.QLM"}, 2},
        {{"tree", "OUT.QLM"}, 1},  // no folder holds texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        RunResult result = run_script(c.args);
        if (result.exit_code == kNoParallel) GTEST_SKIP() << result.err;
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_TRUE(result.err.starts_with("parallel-build: ")) << result.err;
        EXPECT_FALSE(fs::exists(scratch / "OUT.QLM"));
    }
}

}  // namespace
}  // namespace qlm
