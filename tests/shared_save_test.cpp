// A dictionary that several programs write: each save under the target's lock, a save over
// the file read that notices another program's save meanwhile (an addition made again on the
// file as it now is, anything else refused), temporaries that a kill leaves removed by the
// next save, links followed to the file they name, and readers that never lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/dictionary_store.h"
#include "console/file_state.h"
#include "console/safe_file_writer.h"
#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "reading/plain_scan.h"
#include "tests/entries.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::RunningProgram;
using testing::RunOptions;
using testing::ScratchDir;

const std::vector<std::string> kFirstText = {"Кот и пёс спят.", "В лесу я был, а он нет."};
const std::vector<std::string> kSecondText = {"Жираф ест листья.", "Щука плывёт быстро."};

std::vector<std::string> in_cp866(const std::vector<std::string>& lines) {
    std::vector<std::string> converted;
    for (const std::string& line : lines) converted.push_back(cp(line));
    return converted;
}

std::string text_file(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : in_cp866(lines)) text += line + "\r\n";
    return text;
}

// The dictionary that verban makes of the texts, one after the other, added to base.
void record_texts(Dictionary& base, const std::vector<std::vector<std::string>>& texts) {
    RecordState state{&base};
    for (const auto& text : texts) {
        std::string previous;
        for (const std::string& line : in_cp866(text)) {
            scan_line(state, line.c_str(), previous.c_str());
            previous = line;
        }
    }
}

std::unique_ptr<Dictionary> recorded(const std::vector<std::vector<std::string>>& texts) {
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    record_texts(*dictionary, texts);
    return dictionary;
}

std::string file_of(const Dictionary& dictionary) { return std::string(kSignature) + pack_image(dictionary); }

std::string dictionary_of(const std::vector<std::vector<std::string>>& texts) { return file_of(*recorded(texts)); }

std::set<std::string> entries_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

RunOptions in_folder(const fs::path& folder) {
    RunOptions options;
    options.cwd = folder;
    options.timeout_ms = 60'000;
    return options;
}

class SharedSave : public ::testing::Test {
protected:
    void SetUp() override {
        testing::write_file(scratch_ / "EMPTY.QLM", testing::dictionary_file_of({}));
        testing::write_file(scratch_ / "FIRST.TXT", text_file(kFirstText));
        testing::write_file(scratch_ / "SECOND.TXT", text_file(kSecondText));
    }
    fs::path at(const std::string& name) const { return scratch_ / name; }
    std::string bytes(const std::string& name) const { return testing::read_file(at(name)); }

    testing::RunResult verban(const std::vector<std::string>& args, const std::string& input = {}) {
        RunOptions options = in_folder(scratch_.path());
        options.input = input;
        return testing::run_program(testing::program_path("verban"), args, options);
    }

    ScratchDir scratch_;
};

// The rule itself, in process: which dictionary a save writes over each kind of target.
TEST_F(SharedSave, WhatASaveWritesOverTheFileItRead) {
    const std::unique_ptr<Dictionary> ours = recorded({kFirstText});
    const Remake add_second = [](Dictionary& current) {
        record_texts(current, {kSecondText});
        return true;
    };
    enum class Expect { Ours, Remade, Refused };
    struct Case {
        const char* what;
        bool change_after_read;
        bool delete_after_read;
        bool other_target;
        bool with_remake;
        Expect expect;
    };
    for (const Case& c : {Case{"unchanged", false, false, false, true, Expect::Ours},
                          Case{"changed, an addition", true, false, false, true, Expect::Remade},
                          Case{"changed, no remake", true, false, false, false, Expect::Refused},
                          Case{"gone", false, true, false, false, Expect::Ours},
                          Case{"another file", true, false, true, false, Expect::Ours}}) {
        SCOPED_TRACE(c.what);
        testing::write_file(at("D.QLM"), testing::dictionary_file_of({}));
        ReadFile read;
        {
            const int fd = open(at("D.QLM").c_str(), O_RDONLY);
            ASSERT_TRUE(read_file_of(fd, at("D.QLM").string(), read));
            close(fd);
        }
        if (c.change_after_read) {
            SafeFileWriter other;
            ASSERT_TRUE(other.create_exact(at("D.QLM").string()));
            const std::string empty = testing::dictionary_file_of({});
            other.write(empty.data(), empty.size());
            ASSERT_TRUE(other.commit());
        }
        if (c.delete_after_read) fs::remove(at("D.QLM"));
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create_exact(at(c.other_target ? "E.QLM" : "D.QLM").string()));
        std::unique_ptr<Dictionary> holder;
        const Dictionary* written =
            dictionary_to_write(writer, *ours, std::span(&read, 1), c.with_remake ? add_second : Remake{}, holder);
        switch (c.expect) {
            case Expect::Ours:
                EXPECT_EQ(written, ours.get());
                break;
            case Expect::Refused:
                EXPECT_EQ(written, nullptr);
                break;
            case Expect::Remade:
                // The file as it now is (empty) with the addition made again: the second text
                // alone, not what was read.
                ASSERT_NE(written, nullptr);
                EXPECT_EQ(file_of(*written), dictionary_of({kSecondText}));
                break;
        }
    }
}

// A second save of the same target waits for the first to end, and the lock file stays
// beside the target, holding nothing once the save is done.
TEST_F(SharedSave, ASecondSaveWaitsForTheFirstOnesLock) {
    const std::string target = at("D.QLM").string();
    SafeFileWriter first;
    ASSERT_TRUE(first.create_exact(target));
    first.write("first", 5);
    std::atomic<bool> second_created{false};
    std::thread second_save([&] {
        SafeFileWriter second;
        ASSERT_TRUE(second.create_exact(target));
        second_created = true;
        second.write("second", 6);
        EXPECT_TRUE(second.commit());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_created) << "the second save went on while the first held the lock";
    ASSERT_TRUE(first.commit());
    second_save.join();
    EXPECT_EQ(bytes("D.QLM"), "second");
    EXPECT_EQ(bytes(".D.QLM.lock"), "");
}

// A named temporary that a killed save recorded is removed by the next save of that target,
// and nothing else is: not another target's, not one the lock file does not name.
TEST_F(SharedSave, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse) {
    struct Case {
        const char* recorded;   // what the lock file of D.QLM says
        const char* left;       // a file in the folder
        bool removed;
    };
    for (const Case& c : {Case{".D.QLM.a1B2c3\n", ".D.QLM.a1B2c3", true},
                          Case{".D.QLM.a1B2c3\n", ".D.QLM.zz99zz", false},
                          Case{".E.QLM.a1B2c3\n", ".E.QLM.a1B2c3", false},
                          Case{"../D.QLM.a1B2c3\n", ".D.QLM.a1B2c3", false},
                          Case{".D.QLM.a1B2\n", ".D.QLM.a1B2", false}}) {
        SCOPED_TRACE(std::string(c.recorded) + " / " + c.left);
        testing::write_file(at(".D.QLM.lock"), c.recorded);
        testing::write_file(at(c.left), "left by a killed save");
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create_exact(at("D.QLM").string()));
        writer.write("new", 3);
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(fs::exists(at(c.left)), !c.removed);
        EXPECT_EQ(bytes(".D.QLM.lock"), "");
        fs::remove(at(c.left));
    }
}

// verban's save over the dictionary it read, after another program saved it while verban
// asked for the output name (no lock is held while it asks): the other's entries stay and
// verban's are added to them. With -E the save is refused and verban asks again.
TEST_F(SharedSave, VerbanAddsToWhatAnotherProgramSavedWhileItAsked) {
    fs::copy_file(at("EMPTY.QLM"), at("D.QLM"));
    RunOptions options = in_folder(scratch_.path());
    options.hold_input = true;
    RunningProgram asking(testing::program_path("verban"), {"FIRST.TXT", "D", "-S"}, options);
    ASSERT_TRUE(asking.read_until(cp("Имя выходного словаря: ")));
    const testing::RunResult other = verban({"SECOND.TXT", "D", "-O", "-S"});
    ASSERT_EQ(other.exit_code, 0) << other.out;
    asking.send("D\n");
    asking.close_input();
    const testing::RunResult result = asking.finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(bytes("D.QLM"), dictionary_of({kFirstText, kSecondText}));
    EXPECT_EQ(result.out.find(cp("изменён")), std::string::npos) << result.out;
}

TEST_F(SharedSave, VerbanExcludingRefusesAFileChangedMeanwhileAndAsksAgain) {
    testing::write_file(at("D.QLM"), dictionary_of({kFirstText}));
    RunOptions options = in_folder(scratch_.path());
    options.hold_input = true;
    RunningProgram asking(testing::program_path("verban"), {"FIRST.TXT", "D", "-E", "-S"}, options);
    ASSERT_TRUE(asking.read_until(cp("Имя выходного словаря: ")));
    const testing::RunResult other = verban({"SECOND.TXT", "D", "-O", "-S"});
    ASSERT_EQ(other.exit_code, 0) << other.out;
    const std::string others = bytes("D.QLM");
    asking.send("D\n");
    ASSERT_TRUE(asking.read_until(testing::save_failed("D.QLM", "файл изменён другой программой")))
        << asking.out();
    ASSERT_TRUE(asking.read_until(cp("Имя выходного словаря: ")));
    asking.send("KEPT\n");
    asking.close_input();
    const testing::RunResult result = asking.finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(bytes("D.QLM"), others);
    EXPECT_EQ(bytes("KEPT.QLM"), testing::dictionary_file_of({}));
}

// Through a link, the file it names is read and replaced and the link stays; the lock file
// lies beside that file. Reading takes no lock, so a folder only read from gets none.
TEST_F(SharedSave, ALinkIsFollowedAndAFolderOnlyReadGetsNoLockFile) {
    fs::create_directories(at("real"));
    fs::create_directories(at("books"));
    fs::copy_file(at("EMPTY.QLM"), at("real/D.QLM"));
    fs::create_symlink("real/D.QLM", at("LINK.QLM"));
    const testing::RunResult linked = verban({"FIRST.TXT", "LINK", "-O", "-S"});
    ASSERT_EQ(linked.exit_code, 0) << linked.out;
    EXPECT_TRUE(fs::is_symlink(at("LINK.QLM")));
    EXPECT_EQ(bytes("real/D.QLM"), dictionary_of({kFirstText}));
    EXPECT_EQ(entries_in(at("real")), (std::set<std::string>{"D.QLM", ".D.QLM.lock"}));
    EXPECT_FALSE(fs::exists(at(".LINK.QLM.lock")));

    const testing::RunResult elsewhere = verban({"FIRST.TXT", "real/D", "-S"}, "books/OUT\n");
    ASSERT_EQ(elsewhere.exit_code, 0) << elsewhere.out;
    EXPECT_EQ(entries_in(at("books")), (std::set<std::string>{"OUT.QLM", ".OUT.QLM.lock"}));
    EXPECT_EQ(entries_in(at("real")), (std::set<std::string>{"D.QLM", ".D.QLM.lock"}));
}

// verban killed at random moments of its runs: the dictionary is always the old file or the
// new one, and after the next whole save nothing but the lock file is left beside it.
TEST_F(SharedSave, KillsAtRandomMomentsLeaveTheOldFileOrTheNew) {
    std::string big_text;
    for (int i = 0; i < 400; ++i) big_text += text_file(kFirstText) + text_file(kSecondText);
    testing::write_file(at("BIG.TXT"), big_text);
    const std::string old_file = testing::dictionary_file_of({});
    const std::string new_file = dictionary_of({kFirstText, kSecondText});
    std::mt19937 random(12345);
    auto delay_us = testing::kill_delays_us([&] {
        testing::write_file(at("D.QLM"), old_file);
        verban({"BIG.TXT", "D", "-O", "-S"});
    });
    int saved = 0, kept = 0;
    for (int round = 0; round < 40; ++round) {
        testing::write_file(at("D.QLM"), old_file);
        {
            RunningProgram run(testing::program_path("verban"), {"BIG.TXT", "D", "-O", "-S"}, in_folder(scratch_.path()));
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            kill(run.pid(), SIGKILL);
            run.finish();
        }
        const std::string after = bytes("D.QLM");
        EXPECT_TRUE(after == old_file || after == new_file) << "round " << round;
        (after == new_file ? saved : kept) += 1;
    }
    // Else the kills proved nothing: they must fall before the save and after it.
    EXPECT_GT(saved, 0);
    EXPECT_GT(kept, 0);
    const testing::RunResult clean = verban({"BIG.TXT", "D", "-O", "-S"});
    ASSERT_EQ(clean.exit_code, 0);
    EXPECT_EQ(bytes("D.QLM"), new_file);
    EXPECT_EQ(entries_in(scratch_.path()), (std::set<std::string>{"EMPTY.QLM", "FIRST.TXT", "SECOND.TXT", "BIG.TXT",
                                                                  "D.QLM", ".D.QLM.lock"}));
}

// qlm enchant killed at random moments: the installed dictionary is the old one or the new,
// the ordering the old or the new, never the old dictionary with the new ordering; and once
// it runs again both are the new and only lock files are left.
TEST_F(SharedSave, QlmEnchantKilledLeavesTheOldStateOrTheNewDictionaryFirst) {
    const fs::path config = at("config");
    const std::string old_dictionary = testing::dictionary_file_of({});
    const std::string new_dictionary = dictionary_of({kFirstText});
    testing::write_file(at("NEW.QLM"), new_dictionary);
    const std::string old_ordering = "ru_RU:hunspell\n";
    const std::string new_ordering = "ru_RU:quillmark\n";
    RunOptions options = in_folder(scratch_.path());
    options.env = {{"ENCHANT_CONFIG_DIR", config.string()}, {"HOME", scratch_.path().string()}};
    std::mt19937 random(54321);
    auto delay_us = testing::kill_delays_us(
        [&] { testing::run_program(testing::program_path("qlm"), {"enchant", "NEW.QLM"}, options); });
    int installed = 0, kept = 0;
    for (int round = 0; round < 40; ++round) {
        testing::write_file(config / "quillmark/ru_RU.QLM", old_dictionary);
        testing::write_file(config / "enchant.ordering", old_ordering);
        {
            RunningProgram run(testing::program_path("qlm"), {"enchant", "NEW.QLM"}, options);
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            kill(run.pid(), SIGKILL);
            run.finish();
        }
        const std::string dictionary = testing::read_file(config / "quillmark/ru_RU.QLM");
        const std::string ordering = testing::read_file(config / "enchant.ordering");
        EXPECT_TRUE(dictionary == old_dictionary || dictionary == new_dictionary) << "round " << round;
        EXPECT_TRUE(ordering == old_ordering || ordering == new_ordering) << "round " << round;
        EXPECT_FALSE(dictionary == old_dictionary && ordering == new_ordering) << "round " << round;
        (ordering == new_ordering ? installed : kept) += 1;
    }
    EXPECT_GT(installed, 0);
    EXPECT_GT(kept, 0);
    const testing::RunResult again = testing::run_program(testing::program_path("qlm"), {"enchant", "NEW.QLM"}, options);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(testing::read_file(config / "quillmark/ru_RU.QLM"), new_dictionary);
    EXPECT_EQ(testing::read_file(config / "enchant.ordering"), new_ordering);
    EXPECT_EQ(entries_in(config), (std::set<std::string>{"quillmark", "enchant.ordering", ".enchant.ordering.lock"}));
    EXPECT_EQ(entries_in(config / "quillmark"), (std::set<std::string>{"ru_RU.QLM", ".ru_RU.QLM.lock"}));
}

}  // namespace
}  // namespace qlm
