// Standard output to a file or a pipe, written beside the scan, and SIGTERM at any moment of
// the run: what the file holds is always a prefix of the whole run's output, the run ends with
// 143 and no dictionary is written (unless the save was over before the signal came: then it
// is the whole one). Every wait is bounded; the moments taken by time are checked only for
// what holds at any moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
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

// Russian texts of many lines (megabytes of line counters), and English ones between them,
// each drawing the question.
void write_folder(const fs::path& folder) {
    std::string russian;
    for (int i = 0; i < 60'000; ++i) russian += testing::kTale;
    for (const char* name : {"A.TXT", "C.TXT", "E.TXT"}) write_file(folder / name, russian);
    for (const char* name : {"B.TXT", "D.TXT"}) write_file(folder / name, testing::kEnglish);
    fs::copy_file(fs::path(testing::bin_dir()) / "EMPTY.QLM", folder / "MY.QLM");
}

// Where standard output goes: a new file, a file that already holds a line and is appended
// to, or the pipe that the runner reads.
enum class Output { NewFile, AppendedFile, Pipe };

const std::string kLineBefore = "a line before the run\n";

RunOptions options_for(const fs::path& folder, const char* threads = "4", Output output = Output::NewFile) {
    RunOptions options;
    options.cwd = folder;
    options.hold_input = true;
    options.timeout_ms = 60'000;
    options.env = {{"QLM_THREADS", threads}};
    if (output == Output::Pipe) return options;
    const std::string out = (folder / "OUT.LOG").string();
    if (output == Output::AppendedFile) write_file(out, kLineBefore);
    options.in_child = [out, output] {
        int fd = output == Output::AppendedFile ? open(out.c_str(), O_WRONLY | O_APPEND)
                                                : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    };
    return options;
}

const std::vector<std::string> kArguments = {"*.TXT", "MY", "-O", "-S"};

// Waits (boundedly) until the file holds text; false when the time ran out.
bool wait_for_text(const fs::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read_file(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct WholeRun {
    std::string out;
    std::string dictionary;
};

WholeRun whole_run(const char* threads = "4", Output output = Output::NewFile) {
    ScratchDir work;
    write_folder(work.path());
    RunOptions options = options_for(work.path(), threads, output);
    options.input = "nn";
    options.hold_input = false;
    RunResult result = RunningProgram(testing::program_path("verban"), kArguments, options).finish();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string out = output == Output::Pipe ? result.out : read_file(work / "OUT.LOG");
    if (output == Output::AppendedFile) {
        EXPECT_TRUE(out.starts_with(kLineBefore));
        out.erase(0, kLineBefore.size());
    }
    return {out, read_file(work / "MY.QLM")};
}

void expect_prefix(const std::string& out, const std::string& whole) {
    ASSERT_LE(out.size(), whole.size());
    EXPECT_TRUE(whole.compare(0, out.size(), out) == 0)
        << "the output is not a prefix of the whole run's, " << out.size() << " bytes";
}

// The lock file of MY.QLM is there once its save has begun, and stays.
void expect_nothing_left_beside(const fs::path& folder) {
    const std::set<std::string> known = {"A.TXT", "B.TXT",  "C.TXT",        "D.TXT",
                                         "E.TXT", "MY.QLM", ".MY.QLM.lock", "OUT.LOG"};
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(known.contains(entry.path().filename())) << entry.path().filename() << " was left beside the texts";
}

const std::string& empty_dictionary() {
    static const std::string empty = read_file(fs::path(testing::bin_dir()) / "EMPTY.QLM");
    return empty;
}

void expect_no_dictionary(const fs::path& folder) {
    EXPECT_TRUE(read_file(folder / "MY.QLM") == empty_dictionary()) << "a dictionary was written";
    EXPECT_FALSE(fs::exists(folder / ".MY.QLM.lock")) << "a save began";
    expect_nothing_left_beside(folder);
}

// The same bytes as a run on one thread, which writes its output itself.
TEST(OutputBeside, AFileGetsTheWholeRunsOutput) {
    const WholeRun first = whole_run();
    const WholeRun alone = whole_run("1");
    EXPECT_GT(first.out.size(), 1u << 20);
    EXPECT_TRUE(first.out == alone.out) << first.out.size() << " bytes against " << alone.out.size();
    EXPECT_EQ(first.dictionary, alone.dictionary);
    EXPECT_TRUE(first.dictionary != empty_dictionary());
}

// Through a pipe, appended to a file, and with as many threads as leave one to the writer.
TEST(OutputBeside, EveryPlaceGetsTheSameBytes) {
    const WholeRun alone = whole_run("1");
    struct Case {
        const char* threads;
        Output output;
        const char* what;
    };
    for (Case c : {Case{"4", Output::Pipe, "a pipe"}, Case{"4", Output::AppendedFile, "an appended file"},
                   Case{"9", Output::NewFile, "a file, 9 threads"}, Case{"9", Output::Pipe, "a pipe, 9 threads"}}) {
        SCOPED_TRACE(c.what);
        const WholeRun run = whole_run(c.threads, c.output);
        EXPECT_TRUE(run.out == alone.out) << run.out.size() << " bytes against " << alone.out.size();
        EXPECT_EQ(run.dictionary, alone.dictionary);
    }
}

// While a question waits, everything before it is in the file already.
TEST(OutputBeside, SigtermWhileAQuestionWaits) {
    const WholeRun whole = whole_run();
    for (int question = 1; question <= 2; ++question) {
        SCOPED_TRACE("question " + std::to_string(question));
        ScratchDir work;
        write_folder(work.path());
        RunningProgram running(testing::program_path("verban"), kArguments, options_for(work.path()));
        if (question == 2) {
            ASSERT_TRUE(wait_for_text(work / "OUT.LOG", "(Y/N) ?"));
            running.send("n");
        }
        const std::string nth = question == 1 ? "B.TXT" : "D.TXT";
        ASSERT_TRUE(wait_for_text(work / "OUT.LOG", nth));
        const std::string asked = cp("! Возможно, нерусский текст - продолжить (Y/N) ?");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string out;
        while (!(out = read_file(work / "OUT.LOG")).ends_with(asked) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(out.ends_with(asked));
        kill(running.pid(), SIGTERM);
        RunResult result = running.finish();
        EXPECT_EQ(result.exit_code, 143);
        expect_prefix(read_file(work / "OUT.LOG"), whole.out);
        EXPECT_EQ(read_file(work / "OUT.LOG"), out);
        expect_no_dictionary(work.path());
    }
}

// At moments taken by time the run may be anywhere, or over: what holds then is checked.
TEST(OutputBeside, SigtermAtAnyMoment) {
    const WholeRun whole = whole_run();
    for (int delay_ms : {0, 1, 3, 10, 30, 100}) {
        SCOPED_TRACE("after " + std::to_string(delay_ms) + " ms");
        ScratchDir work;
        write_folder(work.path());
        RunOptions options = options_for(work.path());
        options.input = "nn";
        options.hold_input = false;
        RunningProgram running(testing::program_path("verban"), kArguments, options);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(running.pid(), SIGTERM);
        RunResult result = running.finish();
        const std::string out = read_file(work / "OUT.LOG");
        if (result.exit_code == 0) {
            // Over before the signal came.
            EXPECT_EQ(out, whole.out);
            continue;
        }
        // Killed before verban set up its handlers, or by them.
        EXPECT_TRUE(result.exit_code == 143 || result.signal == SIGTERM) << result.exit_code;
        expect_prefix(out, whole.out);
        // A signal after the save has replaced the dictionary finds it whole; before, nothing
        // of it is written.
        const std::string dictionary = read_file(work / "MY.QLM");
        EXPECT_TRUE(dictionary == empty_dictionary() || dictionary == whole.dictionary) << "a dictionary half written";
        expect_nothing_left_beside(work.path());
    }
}

}  // namespace
}  // namespace qlm
