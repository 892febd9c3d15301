// Runs a built program in a scratch folder with given arguments, environment and standard
// input, and gives back everything it wrote and how it ended; or starts one that a test can
// watch, type into, signal or trace while it runs. Every run is bounded in time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/texts.h"

namespace qlm::testing {

struct RunResult {
    std::string out;
    std::string err;
    int exit_code = -1;   // -1 when ended by a signal
    int signal = 0;
    bool timed_out = false;
};

struct RunOptions {
    std::filesystem::path cwd;
    std::string input;                          // standard input; closed after it
    std::map<std::string, std::string> env;     // added to LC_ALL=C, PATH=/nonexistent
    int timeout_ms = 20'000;
    std::optional<rlim_t> file_size_limit;      // RLIMIT_FSIZE for the child
    bool hold_input = false;                    // standard input stays open after input
    std::function<void()> in_child;             // run in the child just before exec
};

inline std::string bin_dir() { return QLM_BIN_DIR; }
inline std::string program_path(const std::string& name) { return bin_dir() + "/" + name; }

// A program started in the background, so that a test can watch its output, type into it,
// signal it or trace it while it runs. Every wait is bounded by the run's timeout, counted
// from the start; a program still running when the object goes is killed.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options)
        : pending_(options.input),
          hold_input_(options.hold_input),
          deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms)) {
        int in_pipe[2], out_pipe[2], err_pipe[2];
        if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
                close(fd);
            // No controlling terminal: the run must never wait on one.
            setsid();
            if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
            if (options.file_size_limit) {
                struct rlimit limit{*options.file_size_limit, *options.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::map<std::string, std::string> env{{"LC_ALL", "C"}, {"PATH", "/nonexistent"}};
            for (const auto& [key, value] : options.env) env[key] = value;
            std::vector<std::string> env_strings;
            for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
            std::vector<char*> envp;
            for (auto& s : env_strings) envp.push_back(s.data());
            envp.push_back(nullptr);
            std::vector<std::string> argv_strings{program};
            argv_strings.insert(argv_strings.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& s : argv_strings) argv.push_back(s.data());
            argv.push_back(nullptr);
            if (options.in_child) options.in_child();
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        if (pid_ < 0) {
            for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]}) close(fd);
            return;
        }
        signal(SIGPIPE, SIG_IGN);
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        in_fd_ = in_pipe[1];
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
        // What fits the pipe is there at once, for a program that is traced before it reads.
        write_pending();
        if (pending_.empty() && !hold_input_) close_input();
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            int status;
            waitpid(pid_, &status, 0);
        }
        for (int fd : {in_fd_, out_fd_, err_fd_})
            if (fd >= 0) close(fd);
    }

    pid_t pid() const { return pid_; }
    const std::string& out() const { return result_.out; }

    // Takes what the program writes until its standard output holds text; false when the
    // output ended or the time ran out first.
    bool read_until(std::string_view text) {
        while (result_.out.find(text) == std::string::npos)
            if (!pump()) return false;
        return true;
    }
    // Takes what the program writes next, whatever it is; false when the output ended or
    // the time ran out.
    bool read_more() {
        const std::size_t had = result_.out.size();
        while (result_.out.size() == had)
            if (!pump() || out_fd_ < 0) return result_.out.size() != had;
        return true;
    }
    // More standard input, written as the program takes it.
    void send(std::string_view input) {
        pending_.append(input);
        write_pending();
    }
    // More standard input, written while none of the output is taken (as by a client that
    // reads slowly); whether the program took all of it before the time ran out.
    bool send_without_reading(std::string_view input) {
        pending_.append(input);
        for (write_pending(); !pending_.empty() && in_fd_ >= 0; write_pending()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline_ - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd room{in_fd_, POLLOUT, 0};
            poll(&room, 1, static_cast<int>(left));
        }
        return pending_.empty();
    }
    // Standard input ends once what was sent has been taken.
    void close_input() {
        hold_input_ = false;
        if (pending_.empty() && in_fd_ >= 0) {
            close(in_fd_);
            in_fd_ = -1;
        }
    }

    // Reads the output to its end (killing the program when the time is up) and reaps it.
    RunResult finish() {
        if (pid_ <= 0) return {};
        close_input();
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            if (!pump()) {
                if (out_fd_ >= 0 || err_fd_ >= 0) {
                    result_.timed_out = true;
                    kill(pid_, SIGKILL);
                }
                break;
            }
        }
        for (int* fd : {&in_fd_, &out_fd_, &err_fd_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        return result_;
    }

private:
    void write_pending() {
        if (in_fd_ < 0) return;
        while (!pending_.empty()) {
            ssize_t w = write(in_fd_, pending_.data(), pending_.size());
            if (w <= 0) {
                if (w < 0 && errno == EAGAIN) return;
                pending_.clear();  // the program closed its input: nothing more reaches it
                break;
            }
            pending_.erase(0, static_cast<std::size_t>(w));
        }
        if (!hold_input_) close_input();
    }

    // One round of waiting: takes output, gives input. False when all output has ended or
    // the time is up.
    bool pump() {
        if (out_fd_ < 0 && err_fd_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline_ - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd fds[3];
        int n = 0;
        if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
        if (in_fd_ >= 0 && !pending_.empty()) fds[n++] = {in_fd_, POLLOUT, 0};
        if (poll(fds, n, static_cast<int>(left)) < 0) return true;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd_) {
                write_pending();
                continue;
            }
            char buffer[65536];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out_fd_;
            if (r <= 0) {
                close(fds[i].fd);
                (is_out ? out_fd_ : err_fd_) = -1;
            } else {
                (is_out ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(r));
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string pending_;
    bool hold_input_;
    std::chrono::steady_clock::time_point deadline_;
    RunResult result_;
};

inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) {
    return RunningProgram(program, args, options).finish();
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlm-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Delays for kills that must fall both before a program's save and after it on whatever
// machine the test runs: from none to half as long again as run(), timed once here, takes.
inline std::uniform_int_distribution<long> kill_delays_us(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return std::uniform_int_distribution<long>(0, took.count() * 3 / 2 + 100);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Whether a folder entry is a save's lock file, ".NAME.lock" beside the file NAME: every save
// leaves one for good, so a listing of what a run left behind that looks for stray temporary
// files passes over these.
inline bool is_save_lock(std::string_view name) {
    constexpr std::string_view kSuffix = ".lock";
    return name.size() > kSuffix.size() + 1 && name.front() == '.' && name.ends_with(kSuffix);
}

// Byte-exact expectations are written as the UTF-8 texts they are.
inline std::string cp(std::string_view utf8) { return to_cp866(utf8); }

}  // namespace qlm::testing
