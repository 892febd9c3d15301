// The built verban, run in scratch folders with LC_ALL=C: the whole standard output and
// every written file compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "tests/entries.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "reading/plain_scan.h"
#include "console/texts.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::dictionary_file_of;
using testing::read_file;
using testing::write_file;

using testing::counting;
using testing::fatal;
using testing::file_head;
using testing::kEnglish;
using testing::kTale;
using testing::line_counts;
using testing::load_progress;
using testing::save_failed;
using testing::screened;
const std::string& kBanner = testing::kBuilderBanner;

// The old line, the new count taken, the new line, the difference.
std::string report(long old_count, long new_count, const char* old_fill = "0.00",
                   const char* new_fill = "0.00") {
    long difference = new_count - old_count;
    return cp("Старый словарь:   вхождений ") + std::to_string(old_count) + cp(", заполнен на ") +
           old_fill + "%\n" + counting() + cp("Новый словарь:    вхождений ") + std::to_string(new_count) +
           cp(", заполнен на ") + new_fill + "%\n" + cp(difference >= 0 ? "Добавлено: " : "Исключено: ") +
           std::to_string(difference) + cp(" вхождений\n");
}
std::string asked_and_saved(const std::string& name) {
    return testing::output_question(name) + testing::kBuilderSaving;
}
std::string saved_without_asking() { return testing::kBuilderSaving; }

const std::string kEmptyDictionary = dictionary_file_of({});
const std::string kTaleDictionary =
    dictionary_file_of({cp("Кот и пёс спят."), cp("В лесу я был, а он нет.")});

struct Verban : ::testing::Test {
    testing::ScratchDir scratch;
    std::map<std::string, std::string> env{{"PATH", testing::bin_dir()}};

    testing::RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.input = input;
        options.env = env;
        return run_with(args, options);
    }
    testing::RunResult run_with(const std::vector<std::string>& args, testing::RunOptions options) {
        auto result = testing::run_program(testing::program_path("verban"), args, options);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.err, "");
        return result;
    }
    void put(const std::string& name, const std::string& bytes) { write_file(scratch / name, bytes); }
    std::string get(const std::string& name) { return read_file(scratch / name); }
    // Every entry of the folder, the lock files that saves leave among them.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Verban, UsageText) {
    auto result = run({});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + cp("    Эта программа служит для работы с файлами словарей\n"
                                       "    системы Quillmark (Quillmark contributors, 2026).\n"
                                       "\n"
                                       "    Вызов: VERBAN <имя-файла> [<имя-словаря>] [<команды>]\n"
                                       "      Имя-файла: любой текстовый файл (допустимы символы * и ?)\n"
                                       "      Имя-словаря: можно без расширения QLM (по умолчанию EMPTY)\n"
                                       "      Список команд:\n"
                                       "\t-E\t Исключить все вхождения (по умолчанию - включить)\n"
                                       "\t-O\t Переписать входной словарь\n"
                                       "\t-S\t Отключить статистический анализ\n"
                                       "\t-U\t Тексты в кодировке UTF-8\n"
                                       "\t-W\t Тексты в кодировке Windows-1251\n"
                                       "\t-K\t Тексты в кодировке KOI8-R\n"
                                  "\t-M\t Завести память слов рядом со словарём\n"
                                       "\n"
                                       "    Дальнейшая информация - в файле QLM.DOC\n"));
}

TEST_F(Verban, ErrorsInTheirOrder) {
    put("TALE.TXT", kTale);
    put("BOOK.QLM", kEmptyDictionary);
    put("X\\Y.TXT", kTale);  // found as X\Y.TXT, whose '\' then separates a folder that is not there
    const std::string command_line = cp(" ! Ошибка в командной строке\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"TALE.TXT", "-X"}, command_line},
        {{"TALE.TXT", "-"}, command_line},
        {{"-", "TALE.TXT"}, command_line},
        // An invalid option before a missing dictionary, a missing dictionary before the pattern.
        {{"NONE.TXT", "NONE", "-Q"}, command_line},
        {{"NONE.TXT", "NONE"}, fatal("Не найден файл словаря", "NONE.QLM")},
        {{"NONE.TXT", "name.with.dots"}, fatal("Не найден файл словаря", "name.with.QLM")},
        {{"*.DOC"}, fatal("Файл не найден", "*.DOC")},
        {{"-E", "BOOK.TXT"}, fatal("Файл не найден", "-E")},
        {{"X*.TXT", "-S"}, load_progress() + fatal("Ошибка чтения файла", "X\\Y.TXT")},
        {{std::string(71, 'A')}, command_line},
        {{"TALE.TXT", std::string(41, 'D')}, command_line},
    };
    for (const Case& c : cases) {
        auto result = run(c.args);
        EXPECT_EQ(result.exit_code, 1) << c.args.front();
        EXPECT_EQ(result.out, kBanner + c.message) << c.args.front();
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"BOOK.QLM", "TALE.TXT", "X\\Y.TXT"}));
}

TEST_F(Verban, WholeRunAskingForTheName) {
    put("TALE.TXT", kTale);
    auto result = run({"tale.txt"}, "dict.txt\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("TALE.TXT") + screened() + "\n" +
                              line_counts(2) + report(0, 13) + asked_and_saved("DICT.QLM"));
    EXPECT_EQ(get("DICT.QLM"), kTaleDictionary);
}

TEST_F(Verban, EmptyAnswerTakesTheLastFoundName) {
    put("A.TXT", kTale);
    put("B.TXT", kTale);
    auto result = run({"*.TXT", "-S"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("A.TXT") + screened() + "\n" +
                              line_counts(2) + file_head("B.TXT") + screened() + "\n" +
                              line_counts(2) + asked_and_saved("B.QLM"));
    EXPECT_EQ(get("B.QLM"), kTaleDictionary);
}

TEST_F(Verban, OverwriteInputAndStatisticsOfAGivenDictionary) {
    put("TALE.TXT", kTale);
    put("MY.QLM", kEmptyDictionary);
    auto first = run({"TALE.TXT", "my", "-O"});
    EXPECT_EQ(first.out, kBanner + load_progress() + counting() + file_head("TALE.TXT") + screened() +
                             "\n" + line_counts(2) + report(0, 13) + saved_without_asking());
    EXPECT_EQ(get("MY.QLM"), kTaleDictionary);
    // A second run over the same text adds nothing, and still writes.
    auto second = run({"TALE.TXT", "MY.QLM", "-O"});
    EXPECT_EQ(second.out, kBanner + load_progress() + counting() + file_head("TALE.TXT") + screened() +
                              "\n" + line_counts(2) + report(13, 13) + saved_without_asking());
    EXPECT_EQ(get("MY.QLM"), kTaleDictionary);
    // -E removes what the text added.
    auto removed = run({"TALE.TXT", "-e", "MY", "-Oxyz"});
    EXPECT_NE(removed.out.find(report(13, 0)), std::string::npos) << removed.out;
    EXPECT_EQ(get("MY.QLM"), kEmptyDictionary);
    EXPECT_EQ(files(), (std::vector<std::string>{".MY.QLM.lock", "MY.QLM", "TALE.TXT"}));
    EXPECT_EQ(get(".MY.QLM.lock"), "");
}

TEST_F(Verban, DefaultDictionaryCountsAsEmpty) {
    // Without a dictionary argument the old count is 0 whatever EMPTY.QLM holds.
    put("TALE.TXT", kTale);
    put("EMPTY.QLM", kTaleDictionary);
    auto result = run({"TALE.TXT"});
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("TALE.TXT") + screened() + "\n" +
                              line_counts(2) + report(0, 13) + asked_and_saved("TALE.QLM"));
    EXPECT_EQ(get("TALE.QLM"), kTaleDictionary);
}

TEST_F(Verban, DictionaryFoundAlongPath) {
    fs::create_directory(scratch / "dicts");
    write_file(scratch / "dicts" / "MY.QLM", kTaleDictionary);
    put("TALE.TXT", kTale);
    env["PATH"] = "/nonexistent::" + (scratch / "dicts").string() + ":" + testing::bin_dir();
    auto result = run({"TALE.TXT", "my", "-O"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find(report(13, 13)), std::string::npos) << result.out;
    // -O writes to the name as given, in the current folder; the file along PATH stays.
    EXPECT_EQ(get("my.QLM"), kTaleDictionary);
    EXPECT_EQ(files(), (std::vector<std::string>{".my.QLM.lock", "TALE.TXT", "dicts", "my.QLM"}));
    EXPECT_EQ(read_file(scratch / "dicts" / "MY.QLM"), kTaleDictionary);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "dicts"), fs::directory_iterator()), 1);
}

TEST_F(Verban, BackupFilesAndFolders) {
    put("TEXT.BAK", kTale);
    put("A.TXT", kTale);
    fs::create_directory(scratch / "texts");
    write_file(scratch / "texts" / "one.txt", kTale);
    // The skipped backup is still the last name the search found: the default output name.
    auto all = run({"*.*", "-S"});
    EXPECT_EQ(all.out, kBanner + load_progress() + file_head("A.TXT") + screened() + "\n" +
                           line_counts(2) + asked_and_saved("TEXT.QLM"));
    auto backups = run({"*.bak", "-S"});
    EXPECT_EQ(backups.out, kBanner + load_progress() + file_head("TEXT.BAK") + screened() + "\n" +
                               line_counts(2) + asked_and_saved("TEXT.QLM"));
    auto folder = run({"texts/*.txt", "-S"}, "folder\n");
    EXPECT_EQ(folder.out, kBanner + load_progress() + file_head("TEXTS/ONE.TXT") + screened() + "\n" +
                              line_counts(2) + asked_and_saved("FOLDER.QLM"));
    EXPECT_EQ(get("FOLDER.QLM"), kTaleDictionary);
}

TEST_F(Verban, SmallProgramAndForeignFiles) {
    put("A29.TXT", kTale.substr(0, 29));
    put("B30.TXT", kTale.substr(0, 30));
    put("C.TXT", "MZ" + kTale);
    put("D.TXT", kEnglish);
    // Answered no: the question is erased and the next file follows; nothing was recorded
    // but B30's line, so the name is asked.
    auto no = run({"*.TXT", "-S"}, "nOUT\n");
    const std::string& question = testing::kNotRussianQuestion;
    EXPECT_EQ(no.out, kBanner + load_progress() + file_head("A29.TXT") + cp("! Пустой файл\n") +
                          file_head("B30.TXT") + screened() + "\n" + line_counts(2) + file_head("C.TXT") +
                          cp("! Нетекстовый файл\n") + file_head("D.TXT") + screened() + question +
                          asked_and_saved("OUT.QLM"));
    EXPECT_EQ(get("OUT.QLM"), dictionary_file_of({cp("Кот и пёс спят."), cp("В лесу я был,")}));
    auto yes = run({"D.TXT", "-S"}, "yOUT2\n");
    EXPECT_EQ(yes.out, kBanner + load_progress() + file_head("D.TXT") + screened() + question +
                           line_counts(2) + asked_and_saved("OUT2.QLM"));
    EXPECT_EQ(get("OUT2.QLM"), dictionary_file_of({"x", cp("и")}));
}

TEST_F(Verban, NothingRecordedAsksNothingAndWritesNothing) {
    put("CAPS.TXT", cp("ИВАН ИВАНОВ И МАРИЯ ПЕТРОВНА ПОШЛИ ДОМОЙ\r\n"));
    auto result = run({"CAPS.TXT"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("CAPS.TXT") + screened() + "\n" +
                              line_counts(1) + report(0, 0));
    EXPECT_EQ(files(), (std::vector<std::string>{"CAPS.TXT"}));
}

TEST_F(Verban, OutputThatCannotBeCreatedIsAskedAgain) {
    put("TALE.TXT", kTale);
    fs::create_directory(scratch / "TAKEN.QLM");
    const std::string too_long(41, 'L');
    auto result = run({"TALE.TXT", "-S"}, "nofolder/x\ntaken\n" + too_long + "\nGOOD\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("TALE.TXT") + screened() + "\n" +
                              line_counts(2) + cp("\rИмя выходного словаря: NOFOLDER/X.QLM\n") +
                              save_failed("NOFOLDER/X.QLM", "No such file or directory") +
                              cp("\rИмя выходного словаря: TAKEN.QLM\n") + save_failed("TAKEN.QLM", "Is a directory") +
                              cp("\rИмя выходного словаря: ") + too_long + ".QLM\n" + asked_and_saved("GOOD.QLM"));
    EXPECT_EQ(get("GOOD.QLM"), kTaleDictionary);
    // At the end of input the default name is taken; when that fails too, the run ends.
    fs::create_directory(scratch / "TALE.QLM");
    auto ended = run({"TALE.TXT", "-S"});
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(ended.out, kBanner + load_progress() + file_head("TALE.TXT") + screened() + "\n" +
                             line_counts(2) + cp("\rИмя выходного словаря: TALE.QLM\n") +
                             save_failed("TALE.QLM", "Is a directory"));
}

TEST_F(Verban, FailedSaveUnderAFileSizeLimitKeepsTheOldDictionary) {
    put("TALE.TXT", kTale);
    put("MY.QLM", kEmptyDictionary);
    testing::RunOptions options;
    options.cwd = scratch.path();
    options.env = env;
    options.file_size_limit = 600;  // the old file stays readable, a new one cannot be written
    auto result = run_with({"TALE.TXT", "MY", "-O", "-S"}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, kBanner + load_progress() + file_head("TALE.TXT") + screened() + "\n" +
                              line_counts(2) + cp("\rЗапись словаря...\r") + save_failed("MY.QLM", "File too large") +
                              cp("\rИмя выходного словаря: TALE.QLM\n") + cp("\rЗапись словаря...\r") +
                              save_failed("TALE.QLM", "File too large"));
    EXPECT_EQ(get("MY.QLM"), kEmptyDictionary);
    // A failed save leaves its lock file too, and no temporary file.
    EXPECT_EQ(files(), (std::vector<std::string>{".MY.QLM.lock", ".TALE.QLM.lock", "MY.QLM", "TALE.TXT"}));
    EXPECT_EQ(get(".MY.QLM.lock") + get(".TALE.QLM.lock"), "");
}

}  // namespace
}  // namespace qlm
