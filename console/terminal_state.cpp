// The state the terminal shares with its signal handlers, and the handlers.
#include "console/terminal_state.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "console/terminal.h"

namespace qlm {

TerminalState terminal_state;

namespace {

std::atomic<const char*> cleanup_path{nullptr};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

bool in_foreground() {
    return terminal_state.tty_fd >= 0 && ::tcgetpgrp(terminal_state.tty_fd) == ::getpgrp();
}

// After a write to standard output that failed: whether to write again, the signal that
// broke in being over or the full non-blocking output waited on; false when it is gone.
bool may_write_again() {
    if (errno == EINTR) return true;
    if (errno != EAGAIN) return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    ::poll(&out, 1, -1);
    return true;
}

void show_cursor_now() {
    if (terminal_state.controls && terminal_state.cursor_hidden) write_raw(kShowCursor, sizeof kShowCursor - 1);
}

}  // namespace

void write_raw(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0 || !may_write_again()) {
            return;  // the output is gone (closed pipe, full disk): nothing to tell it to
        }
    }
}

void write_raw_pieces(const iovec* pieces, int count) {
    while (count > 0) {
        ssize_t n = ::writev(STDOUT_FILENO, pieces, count > IOV_MAX ? IOV_MAX : count);
        if (n > 0) {
            std::size_t done = static_cast<std::size_t>(n);
            while (count > 0 && done >= pieces->iov_len) {
                done -= pieces->iov_len;
                ++pieces;
                --count;
            }
            // A piece written in part: its rest on its own, then the pieces after it.
            if (done > 0) {
                write_raw(static_cast<const char*>(pieces->iov_base) + done, pieces->iov_len - done);
                ++pieces;
                --count;
            }
        } else if (n == 0 || !may_write_again()) {
            return;  // the output is gone, or nothing was left to write
        }
    }
}

// Puts our modes on the terminal when the process is in the foreground. A process in the
// background leaves them alone: touching them would stop it with SIGTTOU.
void take_terminal() {
    if (terminal_state.tty_fd < 0 || terminal_state.given_back || !in_foreground()) {
        terminal_state.modes_taken = 0;
        return;
    }
    if (!terminal_state.modes_taken) {
        termios found;
        if (::tcgetattr(terminal_state.tty_fd, &found) != 0) return;
        terminal_state.original = found;
        terminal_state.work = found;
        terminal_state.work.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        terminal_state.work.c_cc[VMIN] = 1;
        terminal_state.work.c_cc[VTIME] = 0;
        terminal_state.line = found;
        terminal_state.line.c_lflag |= ICANON | ECHO;
        // TCSANOW: keys typed ahead stay waiting (an Escape typed before a short load).
        if (::tcsetattr(terminal_state.tty_fd, TCSANOW, terminal_state.line_wanted ? &terminal_state.line : &terminal_state.work) != 0)
            return;
        terminal_state.modes_taken = 1;
    }
    terminal_state.poll_due = 1;
}

void give_back_modes() {
    if (terminal_state.modes_taken && in_foreground()) ::tcsetattr(terminal_state.tty_fd, TCSANOW, &terminal_state.original);
    terminal_state.modes_taken = 0;
}


void remove_cleanup_file() {
    if (const char* path = cleanup_path.exchange(nullptr)) ::unlink(path);
}

namespace {

extern "C" void on_ending_signal(int signal_number) {
    give_back_modes();
    show_cursor_now();
    remove_cleanup_file();
    ::_exit(128 + signal_number);
}

void install_handler(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal_number, &action, nullptr);
}

extern "C" void on_continue(int) {
    int saved_errno = errno;
    if (!terminal_state.given_back) {
        if (in_foreground()) {
            take_terminal();
            if (terminal_state.modes_taken && terminal_state.controls && terminal_state.cursor_hidden)
                write_raw(kHideCursor, sizeof kHideCursor - 1);
        } else {
            // Sent on into the background: work on without the terminal.
            terminal_state.modes_taken = 0;
        }
    }
    errno = saved_errno;
}

// Ctrl-Z: the shell gets its terminal back as it was while we are stopped.
extern "C" void on_stop(int) {
    int saved_errno = errno;
    give_back_modes();
    show_cursor_now();
    install_handler(SIGTSTP, SIG_DFL, 0);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);  // stops here until continued
    ::sigprocmask(SIG_BLOCK, &stop_only, nullptr);
    install_handler(SIGTSTP, on_stop, 0);
    // An orphaned process group is not stopped and gets no SIGCONT: take it back here.
    on_continue(SIGCONT);
    errno = saved_errno;
}

bool ignored(int signal_number) {
    struct sigaction current{};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}


}  // namespace

void install_terminal_handlers(bool controlling_terminal) {
    for (int signal_number : kEndingSignals)
        if (!ignored(signal_number)) install_handler(signal_number, on_ending_signal, 0);
    if (controlling_terminal) {
        if (!ignored(SIGTSTP)) install_handler(SIGTSTP, on_stop, 0);
        install_handler(SIGCONT, on_continue, SA_RESTART);
    }
}

void set_interrupt_cleanup_path(const char* path) { cleanup_path.store(path); }

void remove_cleanup_file_on_signals() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (!ignored(signal_number)) install_handler(signal_number, on_ending_signal, 0);
}

}  // namespace qlm
