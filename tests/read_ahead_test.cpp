// What the builder read ahead of a question, and a file changed while the question waits:
// the dictionary holds the file as it is after the answer, never as it was read before it.
// verban runs on its threads, its questions answered through a pipe that the test holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/expected_output.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunningProgram;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::write_file;

// B.TXT before and after: one letter apart, and the letter makes combinations of its own.
const std::string kBefore = cp("Кот и пёс спят.\r\nВ лесу я был, а он нет.\r\n");
const std::string kAfter = cp("Кот и пёс спят.\r\nВ лесу я жил, а он нет.\r\n");

struct FileTimes {
    timespec modified;
    timespec changed;
    bool operator==(const FileTimes& other) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return same(modified, other.modified) && same(changed, other.changed);
    }
};

FileTimes times_of(const fs::path& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return {st.st_mtim, st.st_ctim};
}

// Writes the bytes over the file in place, again a little later while the file system's
// clock has not moved on: only a change that its times show can be seen.
void rewrite_in_place(const fs::path& path, const std::string& bytes) {
    const FileTimes before = times_of(path);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        close(fd);
        if (!(times_of(path) == before)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the times of " << path << " never changed";
}

void replace_by_rename(const fs::path& path, const std::string& bytes) {
    write_file(path.string() + ".NEW", bytes);
    fs::rename(path.string() + ".NEW", path);
}

void grow(const fs::path& path, const std::string& bytes) { write_file(path, bytes + bytes); }

// A run over A.TXT (English: the question), B.TXT and C.TXT with the answer given once the
// question is out, change applied to B.TXT first when there is one; gives the dictionary.
std::string dictionary_after(const std::string& b_text, const std::string& answer,
                             const std::function<void(const fs::path&)>& change, RunResult& result) {
    ScratchDir work;
    write_file(work / "A.TXT", testing::kEnglish);
    write_file(work / "B.TXT", b_text);
    write_file(work / "C.TXT", testing::kTale);
    fs::copy_file(fs::path(testing::bin_dir()) / "EMPTY.QLM", work / "MY.QLM");
    RunOptions options;
    options.cwd = work.path();
    options.hold_input = true;
    options.timeout_ms = 20'000;
    // Threads to read ahead, whatever the machine offers.
    options.env = {{"QLM_THREADS", "4"}};
    RunningProgram running(testing::program_path("verban"), {"*.TXT", "MY", "-O", "-S"}, options);
    EXPECT_TRUE(running.read_until("(Y/N) ?")) << running.out();
    if (change) change(work / "B.TXT");
    running.send(answer);
    running.close_input();
    result = running.finish();
    return read_file(work / "MY.QLM");
}

TEST(ReadAhead, AFileChangedWhileAQuestionWaitsIsReadAsItIsAfterTheAnswer) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: verban reads nothing ahead";
    struct Case {
        const char* change;
        std::string text_after;
        std::function<void(const fs::path&)> apply;
    } cases[] = {
        {"rewritten in place, one letter changed", kAfter, [](const fs::path& b) { rewrite_in_place(b, kAfter); }},
        {"replaced by another file of its size", kAfter, [](const fs::path& b) { replace_by_rename(b, kAfter); }},
        {"grown", kBefore + kBefore, [](const fs::path& b) { grow(b, kBefore); }},
        {"unchanged", kBefore, nullptr},
    };
    for (const char* answer : {"n", "y"}) {
        RunResult plain;
        const std::string before = dictionary_after(kBefore, answer, nullptr, plain);
        const std::string after = dictionary_after(kAfter, answer, nullptr, plain);
        ASSERT_NE(before, after) << "the two texts of B.TXT must give different dictionaries";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.change) + ", answered " + answer);
            RunResult reference;
            const std::string expected = dictionary_after(c.text_after, answer, nullptr, reference);
            RunResult result;
            const std::string made = dictionary_after(kBefore, answer, c.apply, result);
            EXPECT_FALSE(result.timed_out);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_TRUE(made == expected) << "the dictionary is not that of B.TXT as it was after the answer";
            // What is said is what a run on the files as they are after the answer says.
            EXPECT_EQ(result.out, reference.out);
        }
    }
}

}  // namespace
}  // namespace qlm
