// Writing with write(2) so that a closed pipe and a failed write are seen where they happen.
#include "qlm/output.h"

#include "core/fd_io.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qlm {

namespace {

// Ends the process as an unhandled SIGPIPE would, also when the parent had it ignored.
[[noreturn]] void end_by_closed_pipe() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}


}  // namespace

void Output::flush() {
    if (fd_ == kInMemory) return;
    if (error_ == 0 && !buffer_.empty() && !write_fully(fd_, buffer_.data(), buffer_.size())) {
        if (errno == EPIPE) end_by_closed_pipe();
        error_ = errno;
    }
    buffer_.clear();
}

void report_error(std::string_view name, std::string_view message) {
    std::string line = "qlm: ";
    line.append(name);
    line += ": ";
    line.append(message);
    line += '\n';
    write_fully(STDERR_FILENO, line.data(), line.size());
}

void report_error(std::string_view message) {
    std::string line = "qlm: ";
    line.append(message);
    line += '\n';
    write_fully(STDERR_FILENO, line.data(), line.size());
}

bool finish_output(Output& output) {
    output.flush();
    if (output.error() == 0) return true;
    report_error("standard output", std::strerror(output.error()));
    return false;
}

}  // namespace qlm
