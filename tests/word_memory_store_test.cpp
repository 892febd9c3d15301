// A dictionary and its memory saved as a pair, and a memory alone: both under the
// dictionary's lock, the staged memory of a save cut short between its renames taken by a
// reader and settled by the next save, and kills at random moments never leaving a memory in
// use that does not match its dictionary, nor losing the memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "console/console.h"
#include "console/terminal.h"
#include "console/word_memory_store.h"
#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "core/word_memory_loading.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

// A dictionary told apart by one byte, and a memory whose one form names that byte.
std::unique_ptr<Dictionary> dictionary_numbered(int number) {
    auto dictionary = allocate_dictionary();
    dictionary->image[100] = static_cast<std::uint8_t>(number);
    return dictionary;
}

std::string memory_numbered(int number, const Dictionary& dictionary) {
    const std::vector<FormEntry> entries{{"n" + std::to_string(number), {1, 0, false}}};
    return encode_word_memory(entries, dictionary_fingerprint(dictionary));
}

// Which numbered pair is in use: the dictionary's number and the memory's, or -1 for none.
std::pair<int, int> pair_in_use(const std::string& dictionary_path) {
    LoadedDictionary loaded = load_dictionary_at(dictionary_path);
    if (!loaded.dictionary) return {-1, -1};
    const MemoryLoad memory = load_memory_beside(dictionary_path, *loaded.dictionary, MemoryAccess::Read);
    if (memory.status != MemoryStatus::Loaded) return {loaded.dictionary->image[100], -1};
    const std::string form(memory.loaded->memory().begin().form());
    return {loaded.dictionary->image[100], std::stoi(form.substr(1))};
}

// What the folder holds, each memory with its one form: what a failure is read by.
std::string folder_listing(const std::filesystem::path& folder) {
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        out += "\n" + entry.path().filename().string() + " " + std::to_string(entry.file_size());
        if (entry.path().extension() == ".QLW" || entry.path().extension() == ".staged") {
            const MemoryLoad load = load_word_memory(entry.path().string(), MemoryAccess::Read);
            out += " status " + std::to_string(int(load.status)) + " fault " + std::to_string(int(load.fault));
            if (load.loaded) out += " form " + std::string(load.loaded->memory().begin().form());
        }
    }
    return out;
}

struct PairSave : ::testing::Test {
    MemoryTerminal terminal;
    testing::ScratchDir scratch;
    std::string dictionary_path() const { return (scratch / "D.QLM").string(); }

    void SetUp() override { console_setup(terminal, nullptr); }

    SaveOutcome save_pair(int number) {
        const auto dictionary = dictionary_numbered(number);
        return save_dictionary_and_memory(dictionary_path(), *dictionary, "", "", {}, {},
                                          [&](const Dictionary& written, bool) -> std::optional<std::string> {
                                              return memory_numbered(number, written);
                                          });
    }
};

TEST_F(PairSave, SavesBothAndLeavesOnlyTheirLocks) {
    ASSERT_EQ(save_pair(1).result, SaveResult::Saved);
    ASSERT_EQ(save_pair(2).result, SaveResult::Saved);
    EXPECT_EQ(pair_in_use(dictionary_path()), std::make_pair(2, 2));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"D.QLM", "D.QLW", ".D.QLM.lock", ".D.QLW.lock"}));
}

TEST_F(PairSave, AStagedMemoryIsTakenByReadersAndSettledByTheNextSave) {
    ASSERT_EQ(save_pair(1).result, SaveResult::Saved);
    // What a kill between the renames leaves: the new dictionary, the old memory, the new
    // memory staged.
    const auto second = dictionary_numbered(2);
    testing::write_file(scratch / "D.QLM", std::string(kSignature) + pack_image(*second));
    testing::write_file(scratch / ".D.QLW.staged", memory_numbered(2, *second));
    EXPECT_EQ(pair_in_use(dictionary_path()), std::make_pair(2, 2));

    // A memory saved alone settles the staged one first, and makes its change on it.
    const SaveOutcome alone = save_memory_file((scratch / "D.QLW").string(), dictionary_path(),
                                               [&](const Dictionary& current, bool) -> std::optional<std::string> {
                                                   const MemoryLoad now = load_memory_beside(dictionary_path(), current, MemoryAccess::Read);
                                                   EXPECT_EQ(now.path, (scratch / "D.QLW").string());
                                                   EXPECT_EQ(now.status, MemoryStatus::Loaded);
                                                   return memory_numbered(3, current);
                                               });
    ASSERT_EQ(alone.result, SaveResult::Saved);
    EXPECT_FALSE(std::filesystem::exists(scratch / ".D.QLW.staged"));
    EXPECT_EQ(pair_in_use(dictionary_path()), std::make_pair(2, 3));

    // A staged memory of no dictionary there is removed.
    testing::write_file(scratch / ".D.QLW.staged", memory_numbered(9, *dictionary_numbered(9)));
    EXPECT_EQ(pair_in_use(dictionary_path()), std::make_pair(2, 3));
    ASSERT_EQ(save_memory_file((scratch / "D.QLW").string(), dictionary_path(),
                               [](const Dictionary&, bool) { return std::optional<std::string>(); })
                  .result,
              SaveResult::Saved);
    EXPECT_FALSE(std::filesystem::exists(scratch / ".D.QLW.staged"));
}

TEST_F(PairSave, AMemoryThatCannotBeWrittenLeavesBothFilesAsTheyWere) {
    ASSERT_EQ(save_pair(1).result, SaveResult::Saved);
    std::filesystem::remove(scratch / "D.QLW");
    std::filesystem::create_directory(scratch / "D.QLW");
    EXPECT_EQ(save_pair(2).result, SaveResult::CannotCreate);
    EXPECT_EQ(pair_in_use(dictionary_path()).first, 1);
}

// A child saves pairs over and over; killed at random moments, the pair in use is always a
// whole one of the same number, never a dictionary without its memory.
TEST_F(PairSave, KillsNeverLeaveAMismatchedOrLostMemory) {
    ASSERT_EQ(save_pair(0).result, SaveResult::Saved);
    std::mt19937 random(2024);
    std::uniform_int_distribution<long> delay_us(0, 20'000);
    int rounds_with_a_save = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int number = 1;; number = number % 200 + 1) save_pair(number);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const auto [dictionary, memory] = pair_in_use(dictionary_path());
        EXPECT_EQ(dictionary, memory) << "round " << round << folder_listing(scratch.path());
        rounds_with_a_save += dictionary != 0;
    }
    EXPECT_GT(rounds_with_a_save, 0);
    // The next whole save leaves no staged memory behind.
    ASSERT_EQ(save_pair(7).result, SaveResult::Saved);
    EXPECT_FALSE(std::filesystem::exists(scratch / ".D.QLW.staged"));
    EXPECT_EQ(pair_in_use(dictionary_path()), std::make_pair(7, 7));
}

}  // namespace
}  // namespace qlm
