// Writing with write(2) so that a closed pipe and a failed write are seen where they happen.
#include "qlm/output.h"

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

// False with errno set when the bytes could not all be written.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void Output::flush() {
    if (fd_ == kInMemory) return;
    if (error_ == 0 && !buffer_.empty() && !write_all(fd_, buffer_.data(), buffer_.size())) {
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
    write_all(STDERR_FILENO, line.data(), line.size());
}

void report_error(std::string_view message) {
    std::string line = "qlm: ";
    line.append(message);
    line += '\n';
    write_all(STDERR_FILENO, line.data(), line.size());
}

bool finish_output(Output& output) {
    output.flush();
    if (output.error() == 0) return true;
    report_error("standard output", std::strerror(output.error()));
    return false;
}

}  // namespace qlm
