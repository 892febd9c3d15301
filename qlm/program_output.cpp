// posix_spawn with a pipe for standard output and poll for the bounded wait.
#include "qlm/program_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace qlm {

namespace {

using Clock = std::chrono::steady_clock;

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard input and error on /dev/null, standard output on out; signals as a new
    // program expects them, whatever qlm blocks; a process group of its own, so that the
    // kill at the end of the time reaches whatever it started too.
    bool prepare(int out) {
        sigset_t none, pipe_only;
        sigemptyset(&none);
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        // The pipe first: qlm started with a standard stream closed may have been given it as 0 or 2.
        return posix_spawn_file_actions_adddup2(&actions_, out, 1) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &pipe_only) == 0 &&
               posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0;
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads fd to its end into out, up to the deadline; false when the time ran out first.
bool read_until_end(int fd, Clock::time_point deadline, std::string& out) {
    char buffer[4096];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        const std::size_t room = out.size() < kOutputLimit ? kOutputLimit - out.size() : 0;
        out.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

// The program's end once it has closed its output; one that lingers past the deadline is killed.
int reap(pid_t pid, Clock::time_point deadline, bool& timed_out) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, timed_out ? 0 : WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return status;
        if (done == 0 && milliseconds_until(deadline) == 0) {
            ::kill(-pid, SIGKILL);
            timed_out = true;
        } else if (done == 0) {
            ::usleep(5'000);
        }
    }
}

}  // namespace

ProgramOutput run_for_output(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
    ProgramOutput result;
    const Clock::time_point deadline = Clock::now() + limit;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    SpawnSetup setup;
    pid_t pid = -1;
    const int spawned = setup.prepare(out[1]) ? ::posix_spawn(&pid, program.c_str(), setup.actions(),
                                                              setup.attributes(), argv.data(), environ)
                                              : ENOMEM;
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        result.error = spawned;
        return result;
    }
    bool timed_out = !read_until_end(out[0], deadline, result.out);
    ::close(out[0]);
    if (timed_out) ::kill(-pid, SIGKILL);
    const int status = reap(pid, deadline, timed_out);
    if (timed_out) {
        result.end = ProgramOutput::End::TimedOut;
    } else if (WIFSIGNALED(status)) {
        result.end = ProgramOutput::End::Signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.end = ProgramOutput::End::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace qlm
