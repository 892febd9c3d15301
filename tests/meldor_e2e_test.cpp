// Whole runs of the mixer: the built meldor in scratch folders (standard output, exit codes,
// the files left behind), and in-process runs on a memory console for the Escape question,
// which a program without a controlling terminal never sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "mixer/mixer_run.h"
#include "mixer/mixing.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;

const std::string& kBanner = testing::kMixerBanner;
using testing::load_line;
using testing::save_failed;

// A sparse Dictionary with entries in the first and last LetterSets and a few between.
std::unique_ptr<Dictionary> sample_dictionary(std::uint32_t salt) {
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    std::uint32_t x = salt;
    for (std::size_t k = 0; k < kLetterSetCount; k += 97 + salt) {
        x = x * 1103515245u + 12345u;
        write_letter_set(*dictionary, k * 4, x | 1u);
    }
    write_letter_set(*dictionary, (kLetterSetCount - 1) * 4, 0xF0F0F0F0u ^ salt);
    return dictionary;
}

std::string file_image(const Dictionary& dictionary) {
    return std::string(kSignature) + pack_image(dictionary);
}

void write_dictionary(const fs::path& path, const Dictionary& dictionary) {
    testing::write_file(path, file_image(dictionary));
}

std::unique_ptr<Dictionary> combined(const Dictionary& first, const Dictionary& second,
                                     MixOperation operation) {
    std::unique_ptr<Dictionary> result = allocate_dictionary();
    for (std::size_t k = 0; k < kLetterSetCount; ++k) {
        LetterSet f = read_letter_set(first, k * 4), s = read_letter_set(second, k * 4);
        write_letter_set(*result, k * 4, operation == MixOperation::Add ? (f | s) : (f & ~s));
    }
    return result;
}

// Every file below root with its bytes, to show that a run left everything as it was; but
// for the lock files that saves leave, which tests that save look at themselves.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!testing::is_save_lock(entry.path().filename().string()))
            files[fs::relative(entry.path(), root).string()] =
                entry.is_regular_file() ? read_file(entry.path()) : std::string("<folder>");
    return files;
}

RunResult run_meldor(const fs::path& cwd, const std::vector<std::string>& args,
                     std::map<std::string, std::string> env = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.env = std::move(env);
    return testing::run_program(testing::program_path("meldor"), args, options);
}

class MeldorRun : public ::testing::Test {
protected:
    void SetUp() override {
        base = sample_dictionary(1);
        extra = sample_dictionary(2);
        write_dictionary(scratch / "BASE.QLM", *base);
        write_dictionary(scratch / "EXTRA.QLM", *extra);
    }

    ScratchDir scratch;
    std::unique_ptr<Dictionary> base, extra;
};

TEST_F(MeldorRun, WithoutArgumentsShowsTheUsage) {
    RunResult result = run_meldor(scratch.path(), {});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out,
              kBanner + cp("    Эта программа служит для работы с файлами словарей\n"
                           "    системы Quillmark (Quillmark contributors, 2026).\n"
                           "\n"
                           "    Вызов:\n") +
                  "    MELDOR <c" +  // a Latin c, as the call line always had
                  cp("ловарь-1> [* N1] {+|-} <словарь-2> [* N2] [= <выходной-словарь>]\n"
                     "      Словарь-1, 2: можно без расширения QLM\n"
                     "      N1, N2: процент включения словарей (1..99, по умолчанию - 100)\n"
                     "      Выходной-словарь: по умолчанию - словарь-1\n"
                     "\n"
                     "    Дальнейшая информация - в файле QLM.DOC\n"));
    EXPECT_EQ(result.err, "");
}

TEST_F(MeldorRun, ErrorsEndWithOneLineAndWriteNothing) {
    testing::write_file(scratch / "BAD.QLM", "KVS 3.1 DataFile (C) 1992 PTX and more");
    testing::write_file(scratch / "SHORT.QLM", file_image(*base).substr(0, 200));
    fs::create_directory(scratch / "FOLDER.QLM");
    const std::string command_error = cp(" ! Ошибка в командной строке\n");
    const std::string long_name(41, 'n');
    struct Case {
        std::vector<std::string> args;
        std::string line;
        bool after_loads;  // the progress lines of the loads come first
    } cases[] = {
        {{"base"}, command_error, false},
        {{"base", "extra"}, command_error, false},
        {{"base", "+", "12"}, command_error, false},
        {{"base+extra", "*"}, command_error, false},
        {{"base+extra="}, command_error, false},
        {{"base*", "+", "extra2"}, command_error, false},
        {{""}, command_error, false},
        {{long_name + "+extra"}, command_error, false},
        {{"base+" + long_name}, command_error, false},
        {{"base+extra=" + long_name}, command_error, false},
        {{"base+extra", std::string(244, ' ')}, command_error, false},  // 256 characters
        {{"missing+extra"}, cp(" ! Не найден файл словаря: \"MISSING.QLM\"\n"), false},
        {{"base-missing"}, cp(" ! Не найден файл словаря: \"MISSING.QLM\"\n"), false},
        {{"first+second"}, cp(" ! Не найден файл словаря: \"FIRST.QLM\"\n"), false},
        {{"+extra"}, cp(" ! Не найден файл словаря: \".QLM\"\n"), false},
        {{"ba?e+extra"}, cp(" ! Не найден файл словаря: \"BA?E.QLM\"\n"), false},
        {{"bad+extra"}, cp(" ! Ошибка в файле словаря: \"BAD.QLM\"\n"), false},
        {{"base+short"}, cp(" ! Ошибка в файле словаря: \"SHORT.QLM\"\n"), true},
        {{"base+extra=nodir/out"}, save_failed("NODIR/OUT.QLM", "No such file or directory"), true},
        {{"base+extra=folder"}, save_failed("FOLDER.QLM", "Is a directory"), true},
    };
    const auto before = snapshot(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        RunResult result = run_meldor(scratch.path(), c.args);
        EXPECT_EQ(result.exit_code, 1);
        if (c.after_loads)
            EXPECT_TRUE(result.out.starts_with(kBanner) && result.out.ends_with("\r" + c.line))
                << result.out;
        else
            EXPECT_EQ(result.out, kBanner + c.line);
        EXPECT_EQ(snapshot(scratch.path()), before);
    }
}

TEST_F(MeldorRun, WritesTheResultUnderTheOutputName) {
    RunResult result = run_meldor(scratch.path(), {"base", "+", "extra", "=", "out"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + load_line("BASE.QLM") + load_line("EXTRA.QLM") +
                              cp("Работа...\r\rЗапись словаря: OUT.QLM\r"));
    EXPECT_EQ(read_file(scratch / "OUT.QLM"), file_image(*combined(*base, *extra, MixOperation::Add)));
    EXPECT_EQ(read_file(scratch / "BASE.QLM"), file_image(*base));
    EXPECT_EQ(read_file(scratch / "EXTRA.QLM"), file_image(*extra));
}

TEST_F(MeldorRun, WithoutAnOutputNameReplacesTheFirstInput) {
    RunResult result = run_meldor(scratch.path(), {"base-extra"});
    EXPECT_EQ(result.exit_code, 0);
    auto files = snapshot(scratch.path());
    EXPECT_EQ(files.size(), 2u);  // no temporary file stays behind
    EXPECT_EQ(files["BASE.QLM"], file_image(*combined(*base, *extra, MixOperation::Subtract)));
    EXPECT_EQ(files["EXTRA.QLM"], file_image(*extra));
    // The save's lock file stays beside what it replaced, recording no temporary file.
    EXPECT_TRUE(fs::is_regular_file(scratch / ".BASE.QLM.lock"));
    EXPECT_EQ(read_file(scratch / ".BASE.QLM.lock"), "");
    EXPECT_FALSE(fs::exists(scratch / ".EXTRA.QLM.lock")) << "reading takes no lock";
}

// meldor mixes bit sets and leaves word memories alone: its inputs' stay as they were, its
// result has none of its own, and a memory beside the dictionary it replaces stays, now of
// another state of that dictionary (and so not used).
TEST_F(MeldorRun, LeavesWordMemoriesAlone) {
    const std::string base_memory = "QLMWORDS base's memory, as it was";
    const std::string extra_memory = "QLMWORDS extra's memory, as it was";
    testing::write_file(scratch / "BASE.QLW", base_memory);
    testing::write_file(scratch / "EXTRA.QLW", extra_memory);
    ASSERT_EQ(run_meldor(scratch.path(), {"base", "+", "extra", "=", "out"}).exit_code, 0);
    EXPECT_FALSE(fs::exists(scratch / "OUT.QLW"));
    ASSERT_EQ(run_meldor(scratch.path(), {"base-extra"}).exit_code, 0);
    auto files = snapshot(scratch.path());
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files["BASE.QLW"], base_memory);
    EXPECT_EQ(files["EXTRA.QLW"], extra_memory);
}

TEST_F(MeldorRun, AFailedWriteLeavesTheFirstInputWhole) {
    RunOptions options;
    options.cwd = scratch.path();
    options.file_size_limit = 600;  // the result is larger
    ASSERT_GT(file_image(*combined(*base, *extra, MixOperation::Add)).size(), 600u);
    const auto before = snapshot(scratch.path());
    RunResult result = testing::run_program(testing::program_path("meldor"), {"base+extra"}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.ends_with(save_failed("BASE.QLM", "File too large"))) << result.out;
    EXPECT_EQ(snapshot(scratch.path()), before);
}

TEST_F(MeldorRun, FindsInputsAlongPathAndReadsThemFromThere) {
    ScratchDir other;
    const fs::path library = other / "lib";
    const fs::path work = other / "work";
    fs::create_directories(work);
    write_dictionary(library / "base.qlm", *base);  // names match whatever their case
    write_dictionary(library / "Extra.Qlm", *extra);
    const std::map<std::string, std::string> env{{"PATH", "/nonexistent::" + library.string()}};

    RunResult result = run_meldor(work, {"base+extra=out"}, env);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(work / "OUT.QLM"), file_image(*combined(*base, *extra, MixOperation::Add)));

    // The output name is never looked up: without '=' the result goes to the current folder,
    // and the dictionary found along PATH stays as it was.
    result = run_meldor(work, {"base-extra"}, env);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(work / "BASE.QLM"),
              file_image(*combined(*base, *extra, MixOperation::Subtract)));
    EXPECT_EQ(read_file(library / "base.qlm"), file_image(*base));
}

TEST_F(MeldorRun, TheSameCommandOverTheSameFilesGivesTheSameFile) {
    for (const char* output : {"one", "two"}) {
        RunResult result = run_meldor(scratch.path(), {"base*50", "+", "extra", "*", "30", "=", output});
        ASSERT_EQ(result.exit_code, 0);
    }
    const std::string one = read_file(scratch / "ONE.QLM");
    EXPECT_EQ(one, read_file(scratch / "TWO.QLM"));

    // It is the walk's result for those percentages, which thinning has made differ from
    // the plain union.
    MemoryTerminal terminal;
    console_setup(terminal, nullptr);
    random_state = kRandomStart;
    auto first = sample_dictionary(1), second = sample_dictionary(2);
    mix_dictionaries(*first, *second, 50, 30, MixOperation::Add);
    EXPECT_EQ(one, file_image(*first));
    EXPECT_NE(one, file_image(*combined(*base, *extra, MixOperation::Add)));
}

// Empty dictionaries hold no literal byte, so their loads never poll the keyboard and the
// first waiting key reaches the mixing walk.
void run_with_escape_answered(const fs::path& folder, int answer) {
    fs::current_path(folder);
    static MemoryTerminal terminal;
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {answer};
    std::exit(run_mixer({"empty1", "+", "empty2", "=", "out"}, terminal) == 0 ? 3 : 4);
}

TEST(MeldorAbort, YesEndsWithCodeZeroAndWritesNothing) {
    ScratchDir scratch;
    std::unique_ptr<Dictionary> empty = allocate_dictionary();
    write_dictionary(scratch / "EMPTY1.QLM", *empty);
    write_dictionary(scratch / "EMPTY2.QLM", *empty);
    EXPECT_EXIT(run_with_escape_answered(scratch.path(), 'y'), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(scratch / "OUT.QLM"));
    // Answered no, the run goes on to its end and writes the result.
    EXPECT_EXIT(run_with_escape_answered(scratch.path(), 'n'), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_file(scratch / "OUT.QLM"), file_image(*empty));
}

}  // namespace
}  // namespace qlm
