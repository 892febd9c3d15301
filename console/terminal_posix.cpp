// The real console on Linux: standard output through our own buffer, CP866 turned into the
// locale's UTF-8, KOI8-R, CP1251 or ISO-8859-5 (and keys read back from it), control sequences
// only on a terminal, Escape polled on /dev/tty in non-canonical mode, and the terminal given
// back at every way out, signals too.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/output_writer.h"
#include "console/terminal.h"
#include "core/utf8.h"

namespace qlm {

// ---------------------------------------------------------------------------------------
// Code page 866

namespace {

// A console in a single-byte Russian code page: the program's CP866 texts are shown in it and
// its keys read back. A CP866 character it lacks (box drawing, mostly) is shown as '?'; one of
// its keys that CP866 lacks is no answer to anything.
struct SingleByteConsole {
    std::array<char, 128> shown;          // CP866 80..FF as the console's bytes
    std::array<short, 128> key;           // the console's 80..FF as CP866 bytes, or -1
};

constexpr SingleByteConsole make_single_byte_console(const CodePageHigh& code_page) {
    SingleByteConsole console{};
    for (int i = 0; i < 128; ++i) {
        int byte = byte_of_unicode(code_page, kCp866High[i]);
        console.shown[i] = static_cast<char>(byte >= 0 ? byte : '?');
        char32_t typed = code_page[i];
        console.key[i] = static_cast<short>(typed != 0 ? cp866_from_unicode(typed) : -1);
    }
    return console;
}

constexpr SingleByteConsole kKoi8rConsole = make_single_byte_console(kKoi8rHigh);
constexpr SingleByteConsole kCp1251Console = make_single_byte_console(kWindows1251High);
constexpr SingleByteConsole kIso8859_5Console = make_single_byte_console(kIso8859_5High);

// The single-byte console of the locale's codeset, by glibc's names; null for the others.
const SingleByteConsole* single_byte_console(const char* codeset) {
    if (codeset == nullptr) return nullptr;
    if (::strcasecmp(codeset, "KOI8-R") == 0) return &kKoi8rConsole;
    if (::strcasecmp(codeset, "CP1251") == 0) return &kCp1251Console;
    if (::strcasecmp(codeset, "ISO-8859-5") == 0) return &kIso8859_5Console;
    return nullptr;
}

}  // namespace


// ---------------------------------------------------------------------------------------
// State that signal handlers share with the terminal. Handlers touch it only through
// async-signal-safe calls; flags are sig_atomic_t so that either side sees whole values.

namespace {

constexpr int kEscape = 0x1B;
// How long the rest of a key sequence (ESC [ A, a UTF-8 letter) may trail its first byte.
constexpr int kSequenceWaitMs = 50;
// Real polls are spaced out to at most one per this interval.
constexpr auto kPollSpacing = std::chrono::milliseconds(10);
constexpr int kCallsPerClockRead = 64;

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kClearToEnd[] = "\x1b[K";
constexpr char kUpOneLine[] = "\x1b[A";
constexpr char kToEchoColumn[] = "\x1b[24G";

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

struct Shared {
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

Shared shared;
std::atomic<const char*> cleanup_path{nullptr};

void write_raw(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else {
            return;  // the output is gone (closed pipe, full disk): nothing to tell it to
        }
    }
}

bool in_foreground() {
    return shared.tty_fd >= 0 && ::tcgetpgrp(shared.tty_fd) == ::getpgrp();
}

// Puts our modes on the terminal when the process is in the foreground. A process in the
// background leaves them alone: touching them would stop it with SIGTTOU.
void take_terminal() {
    if (shared.tty_fd < 0 || shared.given_back || !in_foreground()) {
        shared.modes_taken = 0;
        return;
    }
    if (!shared.modes_taken) {
        termios found;
        if (::tcgetattr(shared.tty_fd, &found) != 0) return;
        shared.original = found;
        shared.work = found;
        shared.work.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        shared.work.c_cc[VMIN] = 1;
        shared.work.c_cc[VTIME] = 0;
        shared.line = found;
        shared.line.c_lflag |= ICANON | ECHO;
        // TCSANOW: keys typed ahead stay waiting (an Escape typed before a short load).
        if (::tcsetattr(shared.tty_fd, TCSANOW, shared.line_wanted ? &shared.line : &shared.work) != 0)
            return;
        shared.modes_taken = 1;
    }
    shared.poll_due = 1;
}

void give_back_modes() {
    if (shared.modes_taken && in_foreground()) ::tcsetattr(shared.tty_fd, TCSANOW, &shared.original);
    shared.modes_taken = 0;
}

void show_cursor_now() {
    if (shared.controls && shared.cursor_hidden) write_raw(kShowCursor, sizeof kShowCursor - 1);
}

void remove_cleanup_file() {
    if (const char* path = cleanup_path.exchange(nullptr)) ::unlink(path);
}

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
    if (!shared.given_back) {
        if (in_foreground()) {
            take_terminal();
            if (shared.modes_taken && shared.controls && shared.cursor_hidden)
                write_raw(kHideCursor, sizeof kHideCursor - 1);
        } else {
            // Sent on into the background: work on without the terminal.
            shared.modes_taken = 0;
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

// Standard input, read through our own buffer so that a key can be looked at before it is
// taken (the rest of an arrow key's sequence) and keys read ahead are not lost.
class InputReader {
public:
    // The next byte, or -1 at end of input; blocks.
    int next() {
        if (head_ == tail_ && !fill(-1)) return -1;
        return static_cast<unsigned char>(buffer_[head_++]);
    }
    // The next byte without taking it, if one arrives within wait_ms; else -1.
    int peek(int wait_ms) {
        if (head_ == tail_ && !fill(wait_ms)) return -1;
        return static_cast<unsigned char>(buffer_[head_]);
    }
    std::size_t take_all(char* out, std::size_t capacity) {
        std::size_t n = tail_ - head_ < capacity ? tail_ - head_ : capacity;
        std::memcpy(out, buffer_ + head_, n);
        clear();
        return n;
    }
    void clear() { head_ = tail_ = 0; }

private:
    bool fill(int wait_ms) {
        head_ = tail_ = 0;
        for (;;) {
            if (wait_ms >= 0) {
                pollfd in{STDIN_FILENO, POLLIN, 0};
                int ready = ::poll(&in, 1, wait_ms);
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) return false;
            }
            ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
            if (n > 0) {
                tail_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno == EAGAIN && wait_ms < 0) {
                pollfd in{STDIN_FILENO, POLLIN, 0};
                ::poll(&in, 1, -1);
                continue;
            }
            return false;  // a hung-up terminal reads as the end of input
        }
    }

    char buffer_[4096];
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

class PosixTerminal final : public Terminal {
public:
    PosixTerminal() {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = ::nl_langinfo(CODESET);
        utf8_ = codeset != nullptr &&
                (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
        single_byte_ = single_byte_console(codeset);
        stdout_tty_ = ::isatty(STDOUT_FILENO) == 1;
        const char* term = std::getenv("TERM");
        shared.controls = stdout_tty_ && !(term != nullptr && std::strcmp(term, "dumb") == 0);

        int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios probe;
        if (fd >= 0 && ::tcgetattr(fd, &probe) != 0) {
            ::close(fd);
            fd = -1;
        }
        shared.tty_fd = fd;
        // Standard input is that same terminal when its session is ours.
        stdin_is_tty_ = fd >= 0 && ::isatty(STDIN_FILENO) == 1 &&
                        ::tcgetsid(STDIN_FILENO) == ::getsid(0);

        for (int signal_number : kEndingSignals)
            if (!ignored(signal_number)) install_handler(signal_number, on_ending_signal, 0);
        if (fd >= 0) {
            if (!ignored(SIGTSTP)) install_handler(SIGTSTP, on_stop, 0);
            install_handler(SIGCONT, on_continue, SA_RESTART);
        }
        take_terminal();
    }

    void write_text(std::string_view cp866) override {
        if (single_byte_ != nullptr) {
            for (char ch : cp866) {
                if (size_ + 1 > kCapacity) flush();
                unsigned char b = static_cast<unsigned char>(ch);
                buffer_[size_++] = b < 0x80 ? ch : single_byte_->shown[b - 0x80];
            }
        } else if (!utf8_) {
            append(cp866.data(), cp866.size());
        } else {
            for (char ch : cp866) {
                if (size_ + 3 > kCapacity) flush();
                unsigned char b = static_cast<unsigned char>(ch);
                if (b < 0x80) {
                    buffer_[size_++] = ch;
                } else {
                    const Utf8Form& form = kCp866Utf8Forms[b - 0x80];
                    std::memcpy(buffer_.get() + size_, form.bytes, form.size);
                    size_ += form.size;
                }
            }
        }
        // On the screen every text shows at once, as it would unbuffered.
        if (stdout_tty_) flush();
    }

    void write_name(std::string_view bytes) override {
        append(bytes.data(), bytes.size());
        if (stdout_tty_) flush();
    }

    std::string console_form(std::string_view cp866) const override {
        if (utf8_) return cp866_to_utf8(cp866);
        std::string shown(cp866);
        if (single_byte_ != nullptr)
            for (char& ch : shown)
                if (static_cast<unsigned char>(ch) >= 0x80) ch = single_byte_->shown[static_cast<unsigned char>(ch) - 0x80];
        return shown;
    }

    void write_control(Control control) override {
        if (!shared.controls) return;
        switch (control) {
            case Control::HideCursor:
                append(kHideCursor, sizeof kHideCursor - 1);
                shared.cursor_hidden = 1;
                break;
            case Control::ShowCursor:
                append(kShowCursor, sizeof kShowCursor - 1);
                shared.cursor_hidden = 0;
                break;
            case Control::ClearToEndOfLine: append(kClearToEnd, sizeof kClearToEnd - 1); break;
            case Control::EchoColumn:
                // Up over the line end the terminal echoed; a line from a file or pipe, or
                // ended by Ctrl-D, left the cursor on the question's own line.
                if (line_echoed_) append(kUpOneLine, sizeof kUpOneLine - 1);
                append(kToEchoColumn, sizeof kToEchoColumn - 1);
                break;
        }
        flush();
    }

    void flush() override {
        if (beside_) {
            if (size_ > 0) buffer_ = writer_->hand_over(std::move(buffer_), size_);
        } else {
            write_raw(buffer_.get(), size_);
        }
        size_ = 0;
    }

    void set_output_beside(bool beside) override {
        if (stdout_tty_ || beside == beside_) return;
        // What was written before is in the buffer: it goes first either way.
        flush();
        if (beside) {
            if (!writer_) writer_ = std::make_unique<OutputWriter>(write_raw, kCapacity);
        } else {
            writer_->settle();
        }
        beside_ = beside;
    }

    void settle_output() override {
        if (beside_) writer_->settle();
    }

    // Everything written now, by this thread: what the writer holds first, then the buffer.
    void flush_here() {
        settle_output();
        write_raw(buffer_.get(), size_);
        size_ = 0;
    }

    bool is_screen() const override { return stdout_tty_; }

    void start_polling() override { shared.poll_due = 1; }

    std::uint64_t poll_quietly(std::uint64_t wanted) override {
        if (!shared.modes_taken) return wanted;  // no terminal of ours: no poll reads anything
        // As poll_escape counts down to its next look at the clock.
        if (shared.poll_due || calls_until_clock_ <= 1) return 0;
        std::uint64_t quiet = std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(calls_until_clock_ - 1));
        calls_until_clock_ -= static_cast<int>(quiet);
        return quiet;
    }

    bool poll_escape() override {
        if (!shared.modes_taken) return false;  // no terminal of ours: not a single call
        // The work loops poll far more often than every 10 ms; the clock is read only every
        // so many calls, so a spaced poll costs a decrement.
        if (!shared.poll_due && --calls_until_clock_ > 0) return false;
        calls_until_clock_ = kCallsPerClockRead;
        auto now = std::chrono::steady_clock::now();
        if (!shared.poll_due && now - last_poll_ < kPollSpacing) return false;
        shared.poll_due = 0;
        last_poll_ = now;

        char keys[64];
        std::size_t count = stdin_is_tty_ ? input_.take_all(keys, sizeof keys) : 0;
        bool read_any = false;
        ssize_t n = ::read(shared.tty_fd, keys + count, sizeof keys - count);
        if (n > 0) {
            count += static_cast<std::size_t>(n);
            read_any = true;
        }
        if (count == 0) return false;
        if (count == 1 && keys[0] == kEscape) {
            // Is it the Escape key, or the start of an arrow or function key?
            pollfd more{shared.tty_fd, POLLIN, 0};
            if (::poll(&more, 1, kSequenceWaitMs) > 0) {
                n = ::read(shared.tty_fd, keys + 1, sizeof keys - 1);
                if (n > 0) {
                    count += static_cast<std::size_t>(n);
                    read_any = true;
                }
            }
        }
        bool escape = keys[0] == kEscape && !(count > 1 && (keys[1] == '[' || keys[1] == 'O'));
        if (read_any) ::tcflush(shared.tty_fd, TCIFLUSH);
        return escape;
    }

    void discard_keys() override {
        if (stdin_is_tty_) input_.clear();
        if (shared.modes_taken) ::tcflush(shared.tty_fd, TCIFLUSH);
    }

    int read_key() override {
        // The question is out before its answer is waited for.
        flush_here();
        int b = input_.next();
        if (b < 0) return kEndOfInput;
        if (b == kEscape) {
            int following = input_.peek(kSequenceWaitMs);
            if (following != '[' && following != 'O') return kEscapeKey;
            skip_key_sequence();
            return kOtherKey;
        }
        if (b < 0x80) return b;
        if (utf8_) return read_utf8_rest(b);
        if (single_byte_ != nullptr) {
            int key = single_byte_->key[b - 0x80];
            return key >= 0x80 ? key : kOtherKey;
        }
        return b;
    }

    bool read_line(std::string& line) override {
        flush_here();
        bool switched = stdin_is_tty_ && set_line_modes(true);
        line.clear();
        bool any = false;
        bool ended = false;
        for (int c; (c = input_.next()) >= 0;) {
            any = true;
            if ((ended = c == '\n')) break;
            line.push_back(static_cast<char>(c));
        }
        line_echoed_ = stdin_is_tty_ && ended;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (switched) set_line_modes(false);
        return any;
    }

    void restore() override {
        if (shared.controls && shared.cursor_hidden) write_control(Control::ShowCursor);
        flush_here();
        shared.given_back = 1;
        give_back_modes();
    }

private:
    static constexpr std::size_t kCapacity = 1 << 16;

    void append(const char* data, std::size_t size) {
        if (size_ + size > kCapacity) flush();
        if (size > kCapacity && beside_) {
            // Block by block behind what came before.
            for (std::size_t piece; size > 0; data += piece, size -= piece) {
                piece = std::min(size, kCapacity);
                std::memcpy(buffer_.get(), data, piece);
                size_ = piece;
                flush();
            }
            return;
        }
        if (size > kCapacity) {
            write_raw(data, size);
            return;
        }
        std::memcpy(buffer_.get() + size_, data, size);
        size_ += size;
    }

    bool set_line_modes(bool typing) {
        shared.line_wanted = typing ? 1 : 0;
        if (!shared.modes_taken) return typing;
        ::tcsetattr(shared.tty_fd, TCSANOW, typing ? &shared.line : &shared.work);
        return true;
    }

    // ESC [ ... final, ESC O final, and the Linux console's ESC [ [ A..E.
    void skip_key_sequence() {
        int introducer = input_.next();
        if (introducer == '[' && input_.peek(kSequenceWaitMs) == '[') {
            input_.next();
            if (input_.peek(kSequenceWaitMs) >= 0) input_.next();
            return;
        }
        for (;;) {
            int c = input_.peek(kSequenceWaitMs);
            if (c < 0x20 || c > 0x7E) return;
            input_.next();
            if (c >= 0x40) return;  // the final byte
        }
    }

    int read_utf8_rest(int lead) {
        int extra;
        char32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = static_cast<char32_t>(lead & 0x1F);
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = static_cast<char32_t>(lead & 0x0F);
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = static_cast<char32_t>(lead & 0x07);
        } else {
            return kOtherKey;
        }
        for (int i = 0; i < extra; ++i) {
            int c = input_.peek(kSequenceWaitMs);
            if (c < 0x80 || c > 0xBF) return kOtherKey;
            input_.next();
            code = (code << 6) | static_cast<char32_t>(c & 0x3F);
        }
        int byte = cp866_from_unicode(code);
        return byte >= 0x80 ? byte : kOtherKey;
    }

    int calls_until_clock_ = kCallsPerClockRead;
    bool utf8_ = false;
    const SingleByteConsole* single_byte_ = nullptr;  // KOI8-R, CP1251 or ISO-8859-5
    bool stdout_tty_ = false;
    bool stdin_is_tty_ = false;
    bool line_echoed_ = true;  // the last line typed moved the cursor down a line
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kCapacity);
    std::size_t size_ = 0;
    bool beside_ = false;  // flushes go to the writer
    std::unique_ptr<OutputWriter> writer_;
    InputReader input_;
    std::chrono::steady_clock::time_point last_poll_{};
};

PosixTerminal* the_terminal = nullptr;

void at_exit() {
    if (the_terminal != nullptr) the_terminal->restore();
    remove_cleanup_file();
}

}  // namespace

Terminal& posix_terminal() {
    // Never destroyed: it is needed up to the last exit handler.
    static PosixTerminal* terminal = [] {
        the_terminal = new PosixTerminal();
        std::atexit(at_exit);
        return the_terminal;
    }();
    return *terminal;
}

void set_interrupt_cleanup_path(const char* path) { cleanup_path.store(path); }

void remove_cleanup_file_on_signals() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (!ignored(signal_number)) install_handler(signal_number, on_ending_signal, 0);
}

}  // namespace qlm
