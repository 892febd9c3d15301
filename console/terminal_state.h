// What the POSIX terminal and its signal handlers share: the controlling terminal, its modes
// as found and as the programs want them, and whether the cursor is hidden; writing to
// standard output in a way a handler may; taking the terminal and giving it back; the
// handlers that give it back when a signal ends or stops the process. Handlers touch this
// only through async-signal-safe calls; flags are sig_atomic_t so that either side sees
// whole values. The terminal itself (buffering, keys, polls) is terminal_posix.cpp's.
#pragma once

#include <signal.h>
#include <sys/uio.h>
#include <termios.h>

#include <cstddef>

namespace qlm {

inline constexpr char kHideCursor[] = "\x1b[?25l";
inline constexpr char kShowCursor[] = "\x1b[?25h";
inline constexpr char kClearToEnd[] = "\x1b[K";
inline constexpr char kUpOneLine[] = "\x1b[A";
inline constexpr char kToEchoColumn[] = "\x1b[24G";

struct TerminalState {
    int tty_fd = -1;                         // the controlling terminal, or -1
    volatile sig_atomic_t controls = 0;      // control sequences may be written
    volatile sig_atomic_t cursor_hidden = 0; // the program wants the cursor hidden
    volatile sig_atomic_t modes_taken = 0;   // our modes are on the terminal
    volatile sig_atomic_t line_wanted = 0;   // a line is being typed: canonical with echo
    volatile sig_atomic_t given_back = 0;    // the program is ending: never take it again
    volatile sig_atomic_t poll_due = 1;      // the next poll is not to be skipped
    termios original{};                      // the modes as found
    termios work{};                          // single keys, no echo
    termios line{};                          // the user's editing, with echo
};

extern TerminalState terminal_state;

// Writes every byte to standard output, waiting where it is non-blocking; gives up quietly
// when the output is gone. Safe in a signal handler.
void write_raw(const char* data, std::size_t size);
// The same for pieces gathered into one write.
void write_raw_pieces(const iovec* pieces, int count);

// Puts the programs' modes on the terminal when the process is in the foreground; one in
// the background leaves them alone (touching them would stop it with SIGTTOU).
void take_terminal();
// Puts back the modes as found, where they were taken.
void give_back_modes();

// The handlers of the signals that end the process (they give the terminal back, remove the
// clean-up file and end with 128 + the signal), and with a controlling terminal those of
// Ctrl-Z and of being continued. Signals that were ignored stay ignored.
void install_terminal_handlers(bool controlling_terminal);

// Removes the file named by set_interrupt_cleanup_path, once.
void remove_cleanup_file();

}  // namespace qlm
