// Faults from outside, end to end: full disks, file-size limits, read-only folders, kills and
// signals in the middle of a save, inputs that are no regular files or vanish, a huge line,
// files over 4 GiB, names that are no UTF-8 or look like commands. Each ends in one clear
// line, or a clean run, and every dictionary that was there before stays byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "tests/entries.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "console/texts.h"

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

// ---------------------------------------------------------------------------------------
// What the programs show, as the e2e tests of each program spell it out.

using testing::fatal;
using testing::file_head;
using testing::kBuilderSaving;
using testing::kEnglish;
using testing::kMixing;
using testing::kNotRussianQuestion;
using testing::kTale;
using testing::line_counts;
using testing::load_line;
using testing::load_progress;
using testing::mixer_saving;
using testing::output_question;
using testing::save_failed;
using testing::screened;
const std::string& kVerbanBanner = testing::kBuilderBanner;
const std::string& kMeldorBanner = testing::kMixerBanner;

std::string tale_read(const std::string& path = "TALE.TXT") {
    return file_head(path) + screened() + "\n" + line_counts(2);
}
std::string not_text(const std::string& path) { return file_head(path) + screened() + cp("! Нетекстовый файл\n"); }

// ---------------------------------------------------------------------------------------
// Dictionaries.

std::string file_of(const Dictionary& dictionary) {
    return std::string(kSignature) + pack_image(dictionary);
}

// Every byte drawn at random: it packs to some 144 KB, so a failing write fails in the
// middle of the file, not before its first byte.
std::unique_ptr<Dictionary> dense_dictionary(std::uint32_t seed) {
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    std::mt19937 random(seed);
    for (std::uint8_t& byte : dictionary->image) byte = static_cast<std::uint8_t>(random());
    return dictionary;
}

// The file that the builder writes after reading lines into a copy of base.
std::string file_with_lines(const Dictionary& base, const std::vector<std::string>& lines) {
    return testing::dictionary_file_of(lines, &base);
}

const std::unique_ptr<Dictionary> kNothing = allocate_dictionary();
const std::string kEmptyFile = file_of(*kNothing);
const std::string kTaleFile = file_with_lines(*kNothing, {cp("Кот и пёс спят."), cp("В лесу я был, а он нет.")});

std::string union_file(const Dictionary& first, const Dictionary& second) {
    std::unique_ptr<Dictionary> result = allocate_dictionary();
    for (std::size_t i = 0; i < kDictionarySize; ++i) result->image[i] = first.image[i] | second.image[i];
    return file_of(*result);
}

// ---------------------------------------------------------------------------------------
// Folders.

// Every entry below root as what it is: the bytes of a regular file (its size alone when it
// is huge), or what else it is. Links are never followed, FIFOs never opened. The lock files
// that saves leave are not what a run changed: save_locks() lists them.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (testing::is_save_lock(entry.path().filename().string())) continue;
        std::string& shown = entries[fs::relative(entry.path(), root).string()];
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            shown = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (fs::is_directory(status))
            shown = "<folder>";
        else if (fs::is_fifo(status))
            shown = "<fifo>";
        else if (entry.file_size() > (16u << 20))
            shown = "<" + std::to_string(entry.file_size()) + " bytes>";
        else
            shown = read_file(entry.path());
    }
    return entries;
}

// The hidden entries of folder, in byte order: with lock_files the lock files that saves
// leave, else the others, which only a save's temporary file could be.
std::vector<std::string> hidden_names(const fs::path& folder, bool lock_files = false) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.starts_with(".") && testing::is_save_lock(name) == lock_files) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
std::vector<std::string> save_locks(const fs::path& folder) { return hidden_names(folder, true); }

void make_fifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// A sparse file: text at its start, zeros (that take no disk) up to size.
void write_sparse(const fs::path& path, const std::string& start, off_t size) {
    write_file(path, start);
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// A tmpfs of its own, so that a test can fill a disk or make it read-only; unmounted with
// the object, which therefore has to go before the folder it lies in.
class TmpfsMount {
public:
    TmpfsMount(fs::path at, std::size_t bytes) : at_(std::move(at)) {
        fs::create_directories(at_);
        const std::string data = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    bool make_read_only() {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the disk to its last page, then gives left bytes of it back.
    void fill_leaving(off_t left) {
        const fs::path filler = at_ / "FILLER";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(1 << 16, 'x');
        off_t size = 0;
        for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_GT(size, left);
        EXPECT_EQ(ftruncate(fd, size - left), 0);
        close(fd);
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// ---------------------------------------------------------------------------------------
// Stopping a save at a chosen step, without any hook in the programs: the test traces the
// program's system calls and holds it at the entry of the step.

enum class SaveStep {
    FirstWrite,  // the temporary file, named or not yet, exists and is still empty
    Rename,      // the temporary file is complete; the target is not yet replaced
};

// Run in the child before exec: it waits for the tracer. The signals a test sends must find
// their default handling there, whatever the shell that started the tests ignores.
void trace_me() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
}

// The next stop of the traced program, within the deadline. An end of the program is left
// unreaped, for RunningProgram::finish to report.
std::optional<int> next_stop(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
            return std::nullopt;
        if (info.si_pid != 0) {
            if (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
                return std::nullopt;
            int status = 0;
            if (waitpid(pid, &status, __WALL) != pid) return std::nullopt;
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        usleep(20);
    }
}

// Whether fd is a save's temporary file in folder: one under a hidden name, or one without a
// name yet (O_TMPFILE, no link to it). A write to the lock file is none: the lock file
// records the temporary's name before that comes into being.
bool is_temporary_file_in(pid_t pid, std::uint64_t fd, const fs::path& folder) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    std::error_code error;
    const fs::path file = fs::read_symlink(link, error);
    struct stat opened;
    if (error || file.parent_path() != folder || stat(link.c_str(), &opened) != 0) return false;
    const std::string name = file.filename();
    return opened.st_nlink == 0 || (name.starts_with(".") && !testing::is_save_lock(name));
}

bool entering(pid_t pid, const __ptrace_syscall_info& call, SaveStep step, const fs::path& folder) {
    const std::uint64_t number = call.entry.nr;
    if (step == SaveStep::Rename) {
#ifdef SYS_rename
        if (number == SYS_rename) return true;
#endif
        return number == SYS_renameat || number == SYS_renameat2;
    }
    return (number == SYS_write || number == SYS_pwrite64 || number == SYS_writev) &&
           is_temporary_file_in(pid, call.entry.args[0], folder);
}

// Follows a program started with trace_me call by call until it is about to take the step
// of a save whose target lies in folder; it stays stopped there. False when it ended, or
// the time ran out, first.
bool stop_at(pid_t pid, SaveStep step, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<int> status = next_stop(pid, deadline);  // the stop before exec
    if (!status || !WIFSTOPPED(*status)) return false;
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
        return false;
    const fs::path real_folder = fs::canonical(folder);
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) return false;
        deliver = 0;
        status = next_stop(pid, deadline);
        if (!status || !WIFSTOPPED(*status)) return false;
        const int signal_number = WSTOPSIG(*status);
        if (signal_number == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
                call.op == PTRACE_SYSCALL_INFO_ENTRY && entering(pid, call, step, real_folder))
                return true;
        } else if ((*status >> 16) == 0 && signal_number != SIGTRAP) {
            deliver = signal_number;  // the program's own signals still reach it
        }
    }
}

struct Interrupted {
    bool stopped = false;  // the save was reached and the signal sent there
    RunResult result;
};

// Runs program in folder, stops its save at step and sends it signal_number there.
Interrupted run_interrupted(const std::string& program, const std::vector<std::string>& args,
                            const fs::path& folder, SaveStep step, int signal_number) {
    RunOptions options;
    options.cwd = folder;
    options.env = {{"PATH", testing::bin_dir()}};
    options.in_child = trace_me;
    RunningProgram running(testing::program_path(program), args, options);
    Interrupted interrupted;
    interrupted.stopped = stop_at(running.pid(), step, folder);
    kill(running.pid(), interrupted.stopped ? signal_number : SIGKILL);
    // Let go, so that a signal with a handler is handled; SIGKILL needs no tracer's leave.
    if (interrupted.stopped && signal_number != SIGKILL) ptrace(PTRACE_DETACH, running.pid(), nullptr, nullptr);
    interrupted.result = running.finish();
    return interrupted;
}

// ---------------------------------------------------------------------------------------

class Faults : public ::testing::Test {
protected:
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& folder, const std::string& input = "", RunOptions options = {}) {
        options.cwd = folder;
        options.input = input;
        if (!options.env.count("PATH")) options.env["PATH"] = testing::bin_dir();
        options.timeout_ms = 10'000;  // what could block (a FIFO) fails the test soon
        RunResult result = testing::run_program(testing::program_path(program), args, options);
        EXPECT_FALSE(result.timed_out) << program << " " << args.front();
        EXPECT_EQ(result.err, "");
        return result;
    }

    // A folder on a tmpfs of the given size, or empty when mounting is not permitted.
    fs::path mounted_folder(std::size_t bytes) {
        disk.emplace(scratch / "disk", bytes);
        return disk->mounted() ? scratch / "disk" : fs::path();
    }

    // The folder for a save that the disk will refuse: TALE.TXT for the builder, and the
    // dense MY.QLM and OTHER.QLM that it and the mixer overwrite.
    void put_save_inputs(const fs::path& folder) {
        write_file(folder / "TALE.TXT", kTale);
        write_file(folder / "MY.QLM", file_of(*my));
        write_file(folder / "OTHER.QLM", file_of(*other));
    }

    // Both programs overwrite their input in folder and the disk refuses: writing when
    // write_starts (the temporary file could be made), creating otherwise. Each says why
    // (reason) and leaves every file as it was, and beside them only the lock files of its
    // targets where the disk let those be made; where saved_elsewhere, the builder's next
    // question takes a name on another disk and the gathered work is saved there.
    void expect_refused_saves(const fs::path& folder, const RunOptions& options, bool write_starts,
                              bool saved_elsewhere, const std::string& reason) {
        const auto before = snapshot(folder);
        const std::string attempt = write_starts ? kBuilderSaving : "";
        const std::vector<std::string> locks =
            write_starts ? std::vector<std::string>{".MY.QLM.lock", ".TALE.QLM.lock"} : std::vector<std::string>{};

        RunResult built = run("verban", {"TALE.TXT", "MY", "-O", "-S"}, folder, "", options);
        EXPECT_EQ(built.exit_code, 1);
        EXPECT_EQ(built.out, kVerbanBanner + load_progress() + tale_read() + attempt + save_failed("MY.QLM", reason) +
                                 output_question("TALE.QLM") + attempt + save_failed("TALE.QLM", reason));
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(save_locks(folder), locks);

        RunResult mixed = run("meldor", {"my+other"}, folder, "", options);
        EXPECT_EQ(mixed.exit_code, 1);
        EXPECT_EQ(mixed.out, kMeldorBanner + load_line("MY.QLM") + load_line("OTHER.QLM") + kMixing +
                                 (write_starts ? mixer_saving("MY.QLM") : "") + save_failed("MY.QLM", reason));
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(save_locks(folder), locks);

        if (!saved_elsewhere) return;
        const fs::path elsewhere = folder.parent_path() / "SAVED.QLM";
        RunResult rescued = run("verban", {"TALE.TXT", "MY", "-O", "-S"}, folder, "../saved\n", options);
        EXPECT_EQ(rescued.exit_code, 0);
        EXPECT_EQ(rescued.out, kVerbanBanner + load_progress() + tale_read() + attempt +
                                   save_failed("MY.QLM", reason) + output_question("../SAVED.QLM") + kBuilderSaving);
        EXPECT_EQ(read_file(elsewhere), file_with_lines(*my, {cp("Кот и пёс спят."), cp("В лесу я был, а он нет.")}));
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(save_locks(folder), locks);
        EXPECT_EQ(read_file(folder.parent_path() / ".SAVED.QLM.lock"), "");
    }

    ScratchDir scratch;
    std::optional<TmpfsMount> disk;  // declared after scratch: unmounted before it goes
    std::unique_ptr<Dictionary> my = dense_dictionary(1), other = dense_dictionary(2);
};

// ---------------------------------------------------------------------------------------
// A disk that refuses the save.

TEST_F(Faults, DiskFullInTheMiddleOfASave) {
    const fs::path folder = mounted_folder(512 << 10);
    if (folder.empty()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    put_save_inputs(folder);
    disk->fill_leaving(64 << 10);  // less than the 144 KB of a new file
    expect_refused_saves(folder, {}, true, true, "No space left on device");
}

TEST_F(Faults, FileSizeLimitInTheMiddleOfASave) {
    put_save_inputs(scratch.path());
    RunOptions options;
    options.file_size_limit = 64 << 10;  // the inputs stay readable, the output stops halfway
    expect_refused_saves(scratch.path(), options, true, false, "File too large");
}

TEST_F(Faults, ReadOnlyDiskRefusesTheSave) {
    const fs::path folder = mounted_folder(1 << 20);
    if (folder.empty()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    put_save_inputs(folder);
    ASSERT_TRUE(disk->make_read_only());
    expect_refused_saves(folder, {}, false, true, "Read-only file system");
}

// Outputs that can never be created, also by root: no such folder, a file as a folder on
// the way, a folder, a FIFO or a device under the name. A FIFO is not opened, so nothing
// waits on it; a link to /dev/null would swallow the dictionary and report success.
TEST_F(Faults, OutputThatCannotBeCreated) {
    const fs::path folder = scratch.path();
    write_file(folder / "TALE.TXT", kTale);
    write_file(folder / "lib" / "MY.QLM", kEmptyFile);
    make_fifo(folder / "FIFO.QLM");
    fs::create_symlink("/dev/null", folder / "NULL.QLM");
    fs::create_directory(folder / "TAKEN.QLM");
    fs::create_directory(folder / "TALE.QLM");  // the default name at the end of input
    const std::map<std::string, std::string> env{{"PATH", (folder / "lib").string() + ":" + testing::bin_dir()}};
    const struct Refused {
        std::string name;
        std::string reason;
    } refused[] = {{"NOFOLDER/X.QLM", "No such file or directory"},
                   {"TALE.TXT/X.QLM", "Not a directory"},
                   {"FIFO.QLM", "not a regular file"},
                   {"NULL.QLM", "not a regular file"},
                   {"TAKEN.QLM", "Is a directory"}};
    const auto before = snapshot(folder);
    RunOptions options;
    options.env = env;

    // The dictionary comes from PATH, and -O writes to the name as given, whose folder is not
    // there: the builder says why, asks, and asks again, until its input ends.
    std::string answers, questions;
    for (const Refused& r : refused) {
        std::string typed = r.name.substr(0, r.name.size() - 4);
        std::transform(typed.begin(), typed.end(), typed.begin(), ::tolower);
        answers += typed + "\n";
        questions += output_question(r.name) + save_failed(r.name, r.reason);
    }
    RunResult built = run("verban", {"TALE.TXT", "sub/my", "-O", "-S"}, folder, answers, options);
    EXPECT_EQ(built.exit_code, 1);
    EXPECT_EQ(built.out, kVerbanBanner + load_progress() + tale_read() +
                             save_failed("sub/my.QLM", "No such file or directory") + questions +
                             output_question("TALE.QLM") + save_failed("TALE.QLM", "Is a directory"));
    EXPECT_EQ(snapshot(folder), before);

    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        RunResult mixed = run("meldor", {"my+my=" + r.name}, folder, "", options);
        EXPECT_EQ(mixed.exit_code, 1);
        EXPECT_EQ(mixed.out, kMeldorBanner + load_line("MY.QLM") + load_line("MY.QLM") + kMixing +
                                 save_failed(r.name, r.reason));
        EXPECT_EQ(snapshot(folder), before);
    }
}

// ---------------------------------------------------------------------------------------
// The process ended in the middle of a save.

TEST_F(Faults, KilledInTheMiddleOfASaveLosesNothingAndConfusesNoLaterRun) {
    for (SaveStep step : {SaveStep::FirstWrite, SaveStep::Rename}) {
        SCOPED_TRACE(step == SaveStep::FirstWrite ? "killed at the first write" : "killed at the rename");
        ScratchDir work;
        const fs::path folder = work.path();
        write_file(folder / "TALE.TXT", kTale);
        write_file(folder / "MY.QLM", kEmptyFile);
        write_file(folder / "BASE.QLM", file_of(*my));
        write_file(folder / "EXTRA.QLM", file_of(*other));
        const auto before = snapshot(folder);

        Interrupted built = run_interrupted("verban", {"TALE.TXT", "MY", "-O", "-S"}, folder, step, SIGKILL);
        if (!built.stopped && built.result.exit_code == 125) GTEST_SKIP() << "ptrace is not permitted here";
        ASSERT_TRUE(built.stopped) << built.result.out;
        EXPECT_EQ(built.result.signal, SIGKILL);
        EXPECT_EQ(built.result.out, kVerbanBanner + load_progress() + tale_read() + cp("\rЗапись словаря..."));
        Interrupted mixed = run_interrupted("meldor", {"base+extra"}, folder, step, SIGKILL);
        ASSERT_TRUE(mixed.stopped) << mixed.result.out;
        EXPECT_EQ(mixed.result.signal, SIGKILL);
        EXPECT_EQ(mixed.result.out, kMeldorBanner + load_line("BASE.QLM") + load_line("EXTRA.QLM") + kMixing +
                                        cp("\rЗапись словаря: BASE.QLM"));

        // Every file as it was. Beside each target its lock file, and a temporary file that
        // nobody could remove wherever the save had named one: the one its lock file records.
        // A rename needs the name; before, an unnamed file goes with the process.
        auto after = snapshot(folder);
        const bool complete = step == SaveStep::Rename;
        EXPECT_EQ(save_locks(folder), (std::vector<std::string>{".BASE.QLM.lock", ".MY.QLM.lock"}));
        const struct Target {
            std::string name;
            std::string written;  // what its temporary file holds at the step
        } targets[] = {{"BASE.QLM", union_file(*my, *other)}, {"MY.QLM", kTaleFile}};
        std::vector<std::string> stale;
        for (const Target& target : targets) {
            const std::string recorded = read_file(folder / ("." + target.name + ".lock"));
            if (recorded.empty() && !complete) continue;
            ASSERT_TRUE(recorded.starts_with("." + target.name + ".") && recorded.ends_with("\n")) << recorded;
            const std::string name = recorded.substr(0, recorded.size() - 1);
            EXPECT_EQ(after[name], complete ? target.written : "") << name;
            stale.push_back(name);
        }
        EXPECT_EQ(hidden_names(folder), stale) << "a temporary file that no lock file records";
        for (const std::string& name : stale) after.erase(name);
        EXPECT_EQ(after, before);

        // No pattern finds them or the lock files, and the next runs save as if they were not there.
        RunResult hidden = run("verban", {".*", "MY"}, folder);
        EXPECT_EQ(hidden.out, kVerbanBanner + fatal("Файл не найден", ".*"));
        RunResult walk = run("verban", {"*.*", "MY", "-O", "-S"}, folder);
        EXPECT_EQ(walk.exit_code, 0);
        EXPECT_EQ(walk.out, kVerbanBanner + load_progress() + not_text("BASE.QLM") + not_text("EXTRA.QLM") +
                                not_text("MY.QLM") + tale_read() + kBuilderSaving);
        RunResult mix = run("meldor", {"base+extra"}, folder);
        EXPECT_EQ(mix.exit_code, 0);
        EXPECT_EQ(mix.out, kMeldorBanner + load_line("BASE.QLM") + load_line("EXTRA.QLM") + kMixing +
                               mixer_saving("BASE.QLM"));
        EXPECT_EQ(read_file(folder / "MY.QLM"), kTaleFile);
        EXPECT_EQ(read_file(folder / "BASE.QLM"), union_file(*my, *other));
        // Each of those saves removed what the killed one of its target left, and records nothing.
        EXPECT_EQ(hidden_names(folder), std::vector<std::string>{});
        for (const Target& target : targets) EXPECT_EQ(read_file(folder / ("." + target.name + ".lock")), "");
    }
}

TEST_F(Faults, EndingSignalDuringASaveRemovesTheTemporaryFile) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {{"verban", {"TALE.TXT", "MY", "-O", "-S"}}, {"meldor", {"my+other"}}};
    for (const Case& c : cases) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.program) + " " + strsignal(signal_number));
            ScratchDir work;
            put_save_inputs(work.path());
            const auto before = snapshot(work.path());
            Interrupted run = run_interrupted(c.program, c.args, work.path(), SaveStep::FirstWrite, signal_number);
            if (!run.stopped && run.result.exit_code == 125) GTEST_SKIP() << "ptrace is not permitted here";
            ASSERT_TRUE(run.stopped) << run.result.out;
            EXPECT_EQ(run.result.signal, 0);
            EXPECT_EQ(run.result.exit_code, 128 + signal_number);
            EXPECT_EQ(snapshot(work.path()), before);
            EXPECT_EQ(save_locks(work.path()), std::vector<std::string>{".MY.QLM.lock"});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Inputs that are no regular files.

TEST_F(Faults, InputDictionaryThatIsNoRegularFile) {
    const fs::path folder = scratch.path();
    write_file(folder / "TALE.TXT", kTale);
    write_file(folder / "OTHER.QLM", kTaleFile);
    fs::create_directory(folder / "FOLDER.QLM");
    make_fifo(folder / "FIFO.QLM");
    fs::create_symlink("/dev/zero", folder / "ZERO.QLM");
    fs::create_symlink("nowhere.qlm", folder / "GONE.QLM");
    const auto before = snapshot(folder);
    const std::string real_folder = fs::canonical(folder).string() + "/";
    struct Case {
        std::string name;  // as typed
        std::string file;  // upper-cased, with its extension
        bool found;        // the lookup counts any entry there, a dangling link none
    } cases[] = {{"folder", "FOLDER.QLM", true},
                 {"fifo", "FIFO.QLM", true},
                 {"zero", "ZERO.QLM", true},
                 {"gone", "GONE.QLM", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult built = run("verban", {"TALE.TXT", c.name, "-S"}, folder);
        EXPECT_EQ(built.exit_code, 1);
        EXPECT_EQ(built.out, kVerbanBanner + (c.found ? fatal("Ошибка в файле словаря", real_folder + c.file)
                                                      : fatal("Не найден файл словаря", c.name + ".QLM")));
        const char* message = c.found ? "Ошибка в файле словаря" : "Не найден файл словаря";
        RunResult first = run("meldor", {c.name + "+other"}, folder);
        EXPECT_EQ(first.exit_code, 1);
        EXPECT_EQ(first.out, kMeldorBanner + fatal(message, c.file));
        RunResult second = run("meldor", {"other-" + c.name}, folder);
        EXPECT_EQ(second.exit_code, 1);
        EXPECT_EQ(second.out, kMeldorBanner + (c.found ? load_line("OTHER.QLM") : "") + fatal(message, c.file));
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST_F(Faults, PatternFindsNothingButRegularFiles) {
    const fs::path folder = scratch.path();
    write_file(folder / "A.TXT", kTale);
    make_fifo(folder / "F.TXT");
    fs::create_symlink("F.TXT", folder / "L.TXT");
    fs::create_symlink("/dev/zero", folder / "N.TXT");
    fs::create_symlink("nowhere.txt", folder / "Z.TXT");
    fs::create_directory(folder / "D.TXT");
    RunResult walk = run("verban", {"*.TXT", "-S"}, folder);
    EXPECT_EQ(walk.exit_code, 0);
    EXPECT_EQ(walk.out, kVerbanBanner + load_progress() + tale_read("A.TXT") + output_question("A.QLM") + kBuilderSaving);
    EXPECT_EQ(read_file(folder / "A.QLM"), kTaleFile);
    for (const char* name : {"F.TXT", "L.TXT", "N.TXT", "Z.TXT", "D.TXT"}) {
        RunResult alone = run("verban", {name}, folder);
        EXPECT_EQ(alone.exit_code, 1);
        EXPECT_EQ(alone.out, kVerbanBanner + fatal("Файл не найден", name));
    }
}

// The search reads the folder once, at its start; a file found then can be gone, or be
// something else, by the time the walk comes to it. The builder's question about an earlier
// file holds the walk there, so the change comes deterministically between search and open.
TEST_F(Faults, FoundFileGoneBeforeItIsOpened) {
    struct Case {
        const char* change;
        std::function<void(const fs::path&)> apply;
    } cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"now a folder", [](const fs::path& file) { fs::remove(file); fs::create_directory(file); }},
        {"now a FIFO", [](const fs::path& file) { fs::remove(file); make_fifo(file); }},
        {"now a dangling link", [](const fs::path& file) { fs::remove(file); fs::create_symlink("nowhere", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ScratchDir work;
        write_file(work / "A.TXT", kEnglish);
        write_file(work / "B.TXT", kTale);
        write_file(work / "MY.QLM", kEmptyFile);
        RunOptions options;
        options.cwd = work.path();
        options.env = {{"PATH", testing::bin_dir()}};
        options.hold_input = true;
        options.timeout_ms = 10'000;
        RunningProgram running(testing::program_path("verban"), {"*.TXT", "MY", "-O", "-S"}, options);
        ASSERT_TRUE(running.read_until("(Y/N) ?")) << running.out();
        c.apply(work / "B.TXT");
        running.send("y");
        running.close_input();
        RunResult result = running.finish();
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, kVerbanBanner + load_progress() + file_head("A.TXT") + screened() +
                                  kNotRussianQuestion + line_counts(2) + fatal("Ошибка чтения файла", "B.TXT"));
        EXPECT_EQ(read_file(work / "MY.QLM"), kEmptyFile);
        EXPECT_TRUE(hidden_names(work.path()).empty());
    }
}

// ---------------------------------------------------------------------------------------
// Sizes.

TEST_F(Faults, ALineOfFiftyMegabytesIsReadInPieces) {
    // Every piece of 254 characters is the same text, cut through words at both its ends.
    std::string piece;
    while (piece.size() < kPieceLength) piece += cp("кот и пёс спят ");
    piece.resize(kPieceLength);
    const std::size_t size = 50u << 20;  // the CR LF at the end included
    const std::size_t whole_pieces = (size - 2) / kPieceLength;
    const std::string rest = piece.substr(0, size - 2 - whole_pieces * kPieceLength);
    std::string line;
    line.reserve(size);
    for (std::size_t i = 0; i < whole_pieces; ++i) line += piece;
    line += rest + "\r\n";
    ASSERT_EQ(line.size(), size);
    write_file(scratch / "LONG.TXT", line);
    line.clear();

    RunOptions options;
    options.cwd = scratch.path();
    options.env = {{"PATH", testing::bin_dir()}};
    options.timeout_ms = 120'000;  // bounded still, with room for a sanitized build
    RunResult result = testing::run_program(testing::program_path("verban"), {"LONG.TXT", "-S"}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    const std::string expected = kVerbanBanner + load_progress() + file_head("LONG.TXT") + screened() + "\n" +
                                 line_counts(static_cast<long long>(whole_pieces) + 1) + output_question("LONG.QLM") + kBuilderSaving;
    // Compared whole, but reported by the end alone: the output runs to megabytes.
    EXPECT_TRUE(result.out == expected) << result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 200));
    EXPECT_EQ(read_file(scratch / "LONG.QLM"), file_with_lines(*kNothing, {piece, piece, rest}));
}

// Sparse files of a few bytes of text and gigabytes of zeros: judged by their whole size (a
// size cut to 32 bits would make the 4 GiB ones empty files), so the zeros make them no text.
// A dictionary followed by gigabytes of zeros is read up to its image's end and no further.
TEST_F(Faults, FilesOverFourGigabytes) {
    const fs::path folder = scratch.path();
    const std::string start = cp("кот и пёс спят\r\n");
    const std::pair<const char*, off_t> texts[] = {
        {"B2G.TXT", (off_t{1} << 31) + 16}, {"B4G.TXT", (off_t{1} << 32) + 16}, {"B6G.TXT", (off_t{3} << 31) + 16}};
    for (const auto& [name, size] : texts) write_sparse(folder / name, start, size);
    RunResult judged = run("verban", {"B*.TXT", "-S"}, folder);
    EXPECT_EQ(judged.exit_code, 0);
    EXPECT_EQ(judged.out, kVerbanBanner + load_progress() + not_text("B2G.TXT") + not_text("B4G.TXT") + not_text("B6G.TXT"));

    write_sparse(folder / "BIG.QLM", kEmptyFile, (off_t{1} << 32) + 1151);
    write_file(folder / "TALE.TXT", kTale);
    write_file(folder / "SMALL.QLM", kTaleFile);
    RunResult built = run("verban", {"TALE.TXT", "BIG", "-S"}, folder, "out\n");
    EXPECT_EQ(built.exit_code, 0);
    EXPECT_EQ(built.out, kVerbanBanner + load_progress() + tale_read() + output_question("OUT.QLM") + kBuilderSaving);
    EXPECT_EQ(read_file(folder / "OUT.QLM"), kTaleFile);
    RunResult mixed = run("meldor", {"big+small=mix"}, folder);
    EXPECT_EQ(mixed.exit_code, 0);
    EXPECT_EQ(mixed.out, kMeldorBanner + load_line("BIG.QLM") + load_line("SMALL.QLM") + kMixing + mixer_saving("MIX.QLM"));
    EXPECT_EQ(read_file(folder / "MIX.QLM"), kTaleFile);
    EXPECT_EQ(fs::file_size(folder / "BIG.QLM"), (std::uintmax_t{1} << 32) + 1151);
}

// ---------------------------------------------------------------------------------------
// Names.

// File names are bytes: the programs upper-case a..z in them and change nothing else, in
// any locale. None of these is valid UTF-8.
TEST_F(Faults, NamesThatAreNoUtf8KeepTheirBytes) {
    const fs::path folder = scratch.path();
    const std::string text_on_disk = "k\xE1\xFF\x80.txt";
    const std::string text_found = "K\xE1\xFF\x80.TXT";
    const std::string dictionary = "\xA4\xE0\xFF.QLM";
    write_file(folder / text_on_disk, kTale);

    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const bool utf8 = std::string(locale) != "C";
        auto shown = [utf8](const std::string& cp866) { return utf8 ? cp866_to_utf8(cp866) : cp866; };
        RunOptions options;
        options.env = {{"LC_ALL", locale}, {"PATH", testing::bin_dir()}};
        write_file(folder / dictionary, kEmptyFile);

        RunResult overwritten = run("verban", {"k\xE1*.txt", "\xA4\xE0\xFF", "-O", "-S"}, folder, "", options);
        EXPECT_EQ(overwritten.exit_code, 0);
        EXPECT_EQ(overwritten.out, shown(kVerbanBanner + load_progress()) + shown(cp("  Файл: ")) + text_found +
                                       shown(" " + screened() + "\n" + line_counts(2) + kBuilderSaving));
        EXPECT_EQ(read_file(folder / dictionary), kTaleFile);

        // The found name, upper-cased, is the default output name.
        RunResult asked = run("verban", {"k\xE1*.txt", "-S"}, folder, "", options);
        EXPECT_EQ(asked.exit_code, 0);
        EXPECT_TRUE(asked.out.ends_with(shown(cp("\rИмя выходного словаря: ")) + "K\xE1\xFF\x80.QLM\n" + shown(kBuilderSaving)))
            << asked.out;
        EXPECT_EQ(read_file(folder / "K\xE1\xFF\x80.QLM"), kTaleFile);

        RunResult no_file = run("verban", {"\xEF*.t\xF0t"}, folder, "", options);
        EXPECT_EQ(no_file.out, shown(kVerbanBanner + " ! " + cp("Файл не найден") + ": \"") + "\xEF*.t\xF0t" + "\"\n");
        RunResult no_dictionary = run("verban", {"k*.txt", "\xF0\xF1"}, folder, "", options);
        EXPECT_EQ(no_dictionary.out,
                  shown(kVerbanBanner + " ! " + cp("Не найден файл словаря") + ": \"") + "\xF0\xF1.QLM\"\n");

        RunResult mixed = run("meldor", {"\xA4\xE0\xFF+k\xE1\xFF\x80=\xEE\x80"}, folder, "", options);
        EXPECT_EQ(mixed.exit_code, 0);
        EXPECT_EQ(mixed.out, shown(kMeldorBanner + cp("Загрузка словаря ")) + dictionary + shown(cp(": 0% ") + testing::load_tenths()) +
                                 shown(cp("Загрузка словаря ")) + "K\xE1\xFF\x80.QLM" + shown(cp(": 0% ") + testing::load_tenths()) +
                                 shown(kMixing + cp("\rЗапись словаря: ")) + "\xEE\x80.QLM" + "\r");
        EXPECT_EQ(read_file(folder / "\xEE\x80.QLM"), kTaleFile);
    }
}

// Nothing that a name or a file holds reaches a shell or a format: names that a shell would
// run (each would leave a file PWNED) or printf would read as conversions are plain names.
TEST_F(Faults, NamesAreNeverCommandsNorFormats) {
    const fs::path folder = scratch.path();
    const std::string content = kTale + "%s%n%s%n%p $(>PWNED) `>PWNED` ; >PWNED | >PWNED\r\n";
    const std::vector<std::string> texts = {"$(>PWNED).TXT", "%S%N%X%P.TXT", "'Q\"UOTE'.TXT",
                                            "A;B|C&D>PWNED.TXT", "LINE\nBREAK.TXT", "`>PWNED`.TXT"};
    std::string walked;
    for (const std::string& name : texts) {
        write_file(folder / name, content);
        walked += file_head(name) + screened() + "\n" + line_counts(3);
    }
    write_file(folder / "%s%n.qlm", kTaleFile);
    write_file(folder / "$(>PWNED).QLM", kEmptyFile);
    write_file(folder / "A\nB.QLM", kEmptyFile);

    const std::string output = "$(>PWNED)%S%N;|`>PWNED`.QLM";
    RunResult built = run("verban", {"*.TXT", "-S"}, folder, "$(>PWNED)%s%n;|`>PWNED`\n");
    EXPECT_EQ(built.exit_code, 0);
    EXPECT_EQ(built.out, kVerbanBanner + load_progress() + walked + output_question(output) + kBuilderSaving);
    EXPECT_EQ(read_file(folder / output), kTaleFile);

    // The builder keeps the case of its dictionary argument and its pattern.
    RunResult no_dictionary = run("verban", {"*.TXT", "%s%n%x%p$(>PWNED)"}, folder);
    EXPECT_EQ(no_dictionary.out, kVerbanBanner + fatal("Не найден файл словаря", "%s%n%x%p$(>PWNED).QLM"));
    RunResult no_file = run("verban", {"%s%n*.none`>PWNED`"}, folder);
    EXPECT_EQ(no_file.out, kVerbanBanner + fatal("Файл не найден", "%s%n*.none`>PWNED`"));

    RunResult mixed = run("meldor", {"$(>PWNED)+%s%n=`>PWNED`;|"}, folder);
    EXPECT_EQ(mixed.exit_code, 0);
    EXPECT_EQ(mixed.out, kMeldorBanner + load_line("$(>PWNED).QLM") + load_line("%S%N.QLM") + kMixing +
                             mixer_saving("`>PWNED`;|.QLM"));
    EXPECT_EQ(read_file(folder / "`>PWNED`;|.QLM"), kTaleFile);
    RunResult broken = run("meldor", {"a\nb", "-", "%s%n", "=", "x\ny"}, folder);
    EXPECT_EQ(broken.exit_code, 0);
    EXPECT_EQ(read_file(folder / "X\nY.QLM"), kEmptyFile);
    RunResult missing = run("meldor", {"%s%n%s%n+%s%n"}, folder);
    EXPECT_EQ(missing.out, kMeldorBanner + fatal("Не найден файл словаря", "%S%N%S%N.QLM"));

    EXPECT_FALSE(fs::exists(folder / "PWNED"));
    EXPECT_TRUE(hidden_names(folder).empty());
    // The lock files bear the names as plainly, beside the three saves' files.
    EXPECT_EQ(save_locks(folder), (std::vector<std::string>{"." + output + ".lock", ".X\nY.QLM.lock",
                                                            ".`>PWNED`;|.QLM.lock"}));
}

}  // namespace
}  // namespace qlm
